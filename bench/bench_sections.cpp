// Mission Control's longest lists against a bare QListView of the same texts: the Ingest screen
// with 2,000 rows of which 500 are hidden by running jobs, and the Archives screen with 10,000
// items in month groups. Each side is built inside a scrolling window of the same size and
// painted once, as it first shows.

#include "Alternation.h"

#include "main/ShellBindings.h"
#include "mission/MissionControlModel.h"
#include "mission/MissionJobs.h"
#include "mission/MissionStore.h"
#include "mission/Vault.h"
#include "mission/sections/IngestRowActions.h"
#include "mission/sections/IngestSection.h"
#include "mission/sections/SectionLists.h"
#include "mission/sections/RowListView.h"
#include "mission/sections/RowText.h"

#include <QApplication>
#include <QListView>
#include <QPixmap>
#include <QScrollArea>
#include <QStringListModel>

#include <memory>

namespace {

constexpr int kIngestRows = 2000;
// Must stay at or below a quarter of kIngestRows: Screen picks every fourth row, so the last index
// is 499 * 4 = 1996 of 2,000.
constexpr int kHidden = 500;
constexpr int kArchives = 10000;
const QSize kWindow(600, 800);

// The feed the store reads as if from the vault on this device.
class BenchVault final : public Vault
{
public:
    // Holds one fixed feed and answers each mission() call with a copy of it, whatever argument is
    // passed.
    explicit BenchVault(Mission feed) : m_feed(std::move(feed)) {}
    bool isChosen() const override { return true; }
    std::optional<QString> root() override { return QStringLiteral("/bench/vault"); }
    Mission mission(const QString&) override { return m_feed; }

private:
    Mission m_feed;
};

Mission feed()
{
    Mission m;
    // The total is 2,040 while 2,000 rows are listed, so the count and the list length differ.
    m.today.ingest.total = kIngestRows + 40;
    for (int i = 0; i < kIngestRows; ++i) {
        Mission::IngestRow row;
        row.name = QStringLiteral("Captured note number %1 about the garden").arg(i);
        row.path = QStringLiteral("0 Ingest/note-%1.md").arg(i);
        row.kind = i % 7 == 0 ? QStringLiteral("scan") : QStringLiteral("note");
        row.age = QStringLiteral("%1h").arg(i % 48);
        // Every third row has an empty gist, and below every fifth gets a home, so the rows differ
        // in what they have to show.
        row.gist =
            i % 3 ? QStringLiteral("A short gist of what the note says, a line or so long.") : QString();
        if (i % 5 == 0)
            row.home = QStringLiteral("2 Areas/Home");
        m.today.ingest.rows.append(row);
    }
    static const QStringList glyphs{QStringLiteral("\u2713"), QStringLiteral("\u2713"),
                                    QStringLiteral("\u25c6")};
    for (int i = 0; i < kArchives; ++i) {
        Mission::Archive a;
        // Months count down from December in runs of 900: items 0 to 899 fall in 12, 900 to 1799
        // in 11, and the last 100 in 01. The year is fixed, so from 10,800 items the months would
        // start again at December. Days stay within 1 to 28, valid in any month, and rise with i
        // inside a month.
        a.done = QStringLiteral("2025-%1-%2")
                     .arg(12 - (i / 900) % 12, 2, 10, QLatin1Char('0'))
                     .arg(1 + i % 28, 2, 10, QLatin1Char('0'));
        a.glyph = glyphs.at(i % 3);
        a.text = QStringLiteral("Checked-off to-do number %1 of the roof project").arg(i);
        a.file = QStringLiteral("Roof");
        a.line = i;
        a.path = QStringLiteral("1 Projects/Roof.md");
        a.raw = QStringLiteral("- [x] ") + a.text;
        m.archives.append(a);
    }
    return m;
}

// Tests done before each wait, so a callback that has already run costs no wait. Between events it
// sleeps, and it has no timeout: if done never turns true, it never returns.
void waitFor(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The screen's model with the feed loaded and 500 rows hidden by delete jobs that found no Mac.
struct Screen
{
    // Declared before model, so it is built first and destroyed last.
    ShellBindings shell;
    std::unique_ptr<MissionControlModel> model;

    Screen()
    {
        model = std::make_unique<MissionControlModel>(HomeBase{}, std::nullopt, std::nullopt, shell);
        bool loaded = false;
        model->store().loadFromVault([&loaded] { loaded = true; });
        waitFor([&loaded] { return loaded; });
        // A copy of the list, so the indexes below keep pointing at the same rows while the jobs
        // run.
        const QList<Mission::IngestRow> rows = model->store().mission()->today.ingest.rows;
        for (int i = 0; i < kHidden; ++i)
            model->jobs().runAction(IngestRowActions::deleteChip(rows.at(i * 4)));
    }
};

// A function-local static would outlive the QApplication in main; handing out the pointer itself
// lets main empty it earlier.
std::unique_ptr<Screen>& screenSlot()
{
    static std::unique_ptr<Screen> s;
    return s;
}

// Built on the first call and shared by both benchmarks after that.
Screen& screen()
{
    if (!screenSlot())
        screenSlot() = std::make_unique<Screen>();
    return *screenSlot();
}

// Builds the content in a scrolling window and paints what shows.
void showOnce(QWidget* content)
{
    // A cold start: no text measured before.
    RowText::forgetWidths();
    // The area takes ownership of content in setWidget and deletes it on return, so each call
    // needs a freshly built widget.
    QScrollArea area;
    area.setWidgetResizable(true);
    area.resize(kWindow);
    area.setWidget(content);
    const QPixmap first = area.grab();
    benchmark::DoNotOptimize(first.cacheKey());
}

void bareList(const QStringList& texts)
{
    // The view does not own its model; declared first, the model outlives it.
    QStringListModel model(texts);
    QListView list;
    list.setModel(&model);
    list.resize(kWindow);
    const QPixmap first = list.grab();
    benchmark::DoNotOptimize(first.cacheKey());
}

void BM_Ingest(benchmark::State& state)
{
    Screen& s = screen();
    QStringList names;
    for (const Mission::IngestRow& row : s.model->store().mission()->today.ingest.rows)
        names.append(row.name);
    // The floor comes first, then the path. The section is created inside the path's lambda, so
    // building it counts along with painting it; the names were gathered beforehand.
    bench::alternate(
        state, "ingest: 2,000 rows (500 hidden), first paint", 3.0, [&] { bareList(names); },
        [&] { showOnce(new IngestSection(*s.model)); });
}

void BM_Archives(benchmark::State& state)
{
    Screen& s = screen();
    QStringList texts;
    for (const Mission::Archive& a : s.model->store().mission()->archives)
        texts.append(a.text);
    bench::alternate(
        state, "archives: 10,000 items in months, first paint", 3.0, [&] { bareList(texts); },
        [&] { showOnce(SectionLists::archives(*s.model, nullptr)); });
}

} // namespace

BENCHMARK(BM_Ingest)->Iterations(9)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Archives)->Iterations(9)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Keeps a platform the caller has set. It has to come before the QApplication, which reads the
    // variable when constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The vault must be in place before screen(), whose constructor loads the feed through the
    // store. Calling screen() here also keeps that loading out of the benchmarks.
    Vault::setShared(std::make_shared<BenchVault>(feed()));
    screen();
    const int rc = bench::run(argc, argv);
    // The model goes while the application still exists, and before the shared vault is withdrawn.
    screenSlot().reset();
    Vault::setShared(nullptr);
    return rc;
}
