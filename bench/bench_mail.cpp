// The mail screens' two heavy paths, each beside the bare library doing the same work:
// - 2,000 inbox rows put into the list, drawn at the top and scrolled to the end and drawn again,
//   as the Email section shows them (in the screen's scroll area, the list as tall as its rows),
//   against a bare QListView over a QStringListModel of the same subjects in a window of the same
//   size; it should stay within 3 x.
// - The send request of a reply carrying 10 files of 20 MB in all, built and written as JSON,
//   against encoding the same bytes in Base64 and writing them with QJsonDocument alone; it should
//   stay within 1.5 x.
#include "Alternation.h"
#include "core/Json.h"
#include "mission/MissionJobs.h"
#include "mission/MissionMail.h"
#include "mission/MissionStore.h"
#include "mission/mail/MailListView.h"
#include "mission/mail/MailRowsModel.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringListModel>

#include <benchmark/benchmark.h>

namespace {

constexpr int kRows = 2000;
constexpr QSize kWindow(720, 800);
constexpr int kFiles = 10;
constexpr qsizetype kAttachmentBytes = 20 * 1024 * 1024;

const QList<Mission::Row>& inbox()
{
    static const QList<Mission::Row> rows = [] {
        QList<Mission::Row> out;
        out.reserve(kRows);
        for (int i = 0; i < kRows; ++i) {
            Mission::Row row;
            row.id = QStringLiteral("mail-%1").arg(i);
            row.source = QStringLiteral("Gmail");
            row.title = QStringLiteral("Quarterly figures for the roof repair, round %1").arg(i);
            row.when = QStringLiteral("09:%1").arg(i % 60, 2, 10, QLatin1Char('0'));
            row.text = QStringLiteral("Hello, here are the numbers we talked about on Tuesday. The scaffold "
                                      "goes up next week if the weather holds; tell me which day suits you.");
            const QString ref = QStringLiteral("gm:%1").arg(i);
            row.buttons = {{QStringLiteral("archive"), QStringLiteral("brain-email-archive"), ref, false},
                           {QStringLiteral("delete"), QStringLiteral("brain-email-delete"), ref, false},
                           {QStringLiteral("respond"), QStringLiteral("brain-email-respond"), ref, true}};
            out.append(row);
        }
        return out;
    }();
    return rows;
}

QStringList subjects()
{
    QStringList out;
    for (const Mission::Row& row : inbox())
        out.append(row.title);
    return out;
}

void drawTopAndEnd(QWidget& window, QScrollBar* bar)
{
    window.show();
    QCoreApplication::processEvents();
    (void)window.grab();
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    (void)window.grab();
}

void listFloor()
{
    QWidget window;
    window.resize(kWindow);
    auto* list = new QListView(&window);
    list->resize(kWindow);
    auto* model = new QStringListModel(subjects(), list);
    list->setModel(model);
    drawTopAndEnd(window, list->verticalScrollBar());
}

void listPath(MissionMail& mail)
{
    QScrollArea area;
    area.resize(kWindow);
    area.setWidgetResizable(true);
    auto* rows = new MailRowsModel(&area);
    rows->setRows(inbox());
    area.setWidget(new MailListView(rows, mail));
    drawTopAndEnd(area, area.verticalScrollBar());
}

void BM_MailList(benchmark::State& state)
{
    MissionStore store;
    MissionJobs jobs(store);
    MissionMail mail(store, jobs);
    bench::alternate(state, "mail list: 2,000 rows drawn and scrolled", 3.0, listFloor,
                     [&mail] { listPath(mail); });
}
BENCHMARK(BM_MailList)->Iterations(9)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

const QList<MissionMail::ReplyFile>& attachments()
{
    static const QList<MissionMail::ReplyFile> files = [] {
        QList<MissionMail::ReplyFile> out;
        for (int i = 0; i < kFiles; ++i) {
            MissionMail::ReplyFile file;
            file.name = QStringLiteral("scan-%1.pdf").arg(i);
            file.type = QStringLiteral("application/pdf");
            file.data = QByteArray(kAttachmentBytes / kFiles, char('a' + i));
            for (qsizetype at = 0; at < file.data.size(); at += 97)
                file.data[at] = char(at * 31);
            out.append(file);
        }
        return out;
    }();
    return files;
}

void bodyFloor()
{
    QJsonArray data;
    for (const MissionMail::ReplyFile& file : attachments())
        data.append(QString::fromLatin1(file.data.toBase64()));
    benchmark::DoNotOptimize(QJsonDocument(data).toJson(QJsonDocument::Compact));
}

void bodyPath()
{
    MissionDraft draft;
    draft.account = QStringLiteral("gmail");
    draft.inReplyTo = QStringLiteral("<abc@mail>");
    const QJsonObject body = MissionMail::sendBody(
        draft, QStringLiteral("gmail"), QStringLiteral("ann@example.com"), QStringLiteral("Re: figures"),
        QStringLiteral("Thanks!\n\nRegards,"), attachments());
    benchmark::DoNotOptimize(Json::compact(body));
}

void BM_SendBody(benchmark::State& state)
{
    attachments();
    bench::alternate(state, "reply send body: 10 files, 20 MB", 1.5, bodyFloor, bodyPath);
}
BENCHMARK(BM_SendBody)->Iterations(9)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::run(argc, argv);
}
