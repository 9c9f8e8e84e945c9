// Reading a vault of 10,000 notes in 200 folders, beside a bare std::filesystem walk that reads
// every file. The vault reader's walk lists each folder, reads each note, finds its checkbox lines
// and tells whether it is a project or area note (front matter and tags): the work every offline
// feed, search and agent tool stands on. It took 1.6 x the bare walk when written (about 180 ms
// on a busy 8-core machine); its goal is 2 x. The whole offline feed reads most notes three times
// (due rows, rollups, each rollup's sibling notes) and took 8.3-8.9 x.
#include "phone/VaultFeed.h"
#include "phone/VaultLayout.h"
#include "phone/VaultPaths.h"
#include "phone/VaultScan.h"
#include "phone/VaultState.h"

#include "BenchRatio.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kFolders = 200;
constexpr int kNotesPerFolder = 50;

QString g_vault;

QString noteText(int folder, int note)
{
    QString text;
    if (note == 0)
        text += QStringLiteral("---\nphase: Week %1 of 12\ntags: [project, home]\n---\n").arg(folder % 12);
    text +=
        QStringLiteral("# Note %1\n\nSome prose about the work, with a [[Link|link]] and **bold** words.\n")
            .arg(note);
    for (int line = 0; line < 12; ++line) {
        if (line % 3 == 0)
            text += QStringLiteral("- [ ] Task %1 of note %2 \U0001F4C5 2026-03-%3\n")
                        .arg(line)
                        .arg(note)
                        .arg(line % 28 + 1, 2, 10, QLatin1Char('0'));
        else if (line % 3 == 1)
            text += QStringLiteral("- [x] Done %1 \u2705 2026-02-01\n").arg(line);
        else
            text +=
                QStringLiteral("A line of notes that mentions #tag%1 and goes on for a while.\n").arg(line);
    }
    text += QStringLiteral("```\n- [ ] inside a fence\n```\n");
    return text;
}

void makeVault()
{
    for (int f = 0; f < kFolders; ++f) {
        const QString top = f < kFolders / 2 ? QStringLiteral("1 Projects") : QStringLiteral("2 Areas");
        const QString folder = g_vault + QLatin1Char('/') + top + QStringLiteral("/Folder %1").arg(f);
        QDir().mkpath(folder);
        for (int n = 0; n < kNotesPerFolder; ++n) {
            QFile file(folder + (n == 0 ? QStringLiteral("/Folder %1.md").arg(f)
                                        : QStringLiteral("/Note %1.md").arg(n)));
            if (file.open(QIODevice::WriteOnly))
                file.write(noteText(f, n).toUtf8());
        }
    }
}

void BM_BareWalkReadingEveryFile(benchmark::State& state)
{
    namespace fs = std::filesystem;
    std::vector<char> buffer(1 << 16);
    for (auto _ : state) {
        size_t bytes = 0;
        for (const char* top : {"1 Projects", "2 Areas"}) {
            for (const fs::directory_entry& entry :
                 fs::recursive_directory_iterator(fs::path(g_vault.toStdString()) / top)) {
                if (!entry.is_regular_file())
                    continue;
                const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
                ssize_t n = 0;
                while ((n = ::read(fd, buffer.data(), buffer.size())) > 0)
                    bytes += size_t(n);
                ::close(fd);
            }
        }
        benchmark::DoNotOptimize(bytes);
    }
}

void BM_VaultWalk(benchmark::State& state)
{
    for (auto _ : state) {
        qsizetype tasks = 0;
        qsizetype rollups = 0;
        for (const QString& top : {QStringLiteral("1 Projects"), QStringLiteral("2 Areas")}) {
            QList<VaultFile> files;
            VaultScan::scan(top, g_vault, files, false);
            VaultScan::fetch(files);
            for (const VaultFile& file : std::as_const(files)) {
                const std::optional<QString> text = VaultScan::read(g_vault, file);
                if (!text)
                    continue;
                tasks += VaultScan::checkboxLines(*text, file.rel).size();
                rollups += VaultScan::rollup(file, *text).has_value() ? 1 : 0;
            }
        }
        if (rollups != kFolders || tasks != kFolders * kNotesPerFolder * 8)
            state.SkipWithError("the walk missed notes");
        benchmark::DoNotOptimize(tasks);
    }
}

void BM_VaultOfflineFeed(benchmark::State& state)
{
    for (auto _ : state) {
        const Mission feed = VaultFeed::mission(g_vault);
        if (feed.today.next.size() != kFolders)
            state.SkipWithError("the feed missed notes");
        benchmark::DoNotOptimize(feed);
    }
}

} // namespace

BENCHMARK(BM_BareWalkReadingEveryFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VaultWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VaultOfflineFeed)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    g_vault = *VaultPaths::canonical(dir.path());
    makeVault();
    return BenchRatio::run(argc, argv,
                           {{"BM_VaultWalk", "BM_BareWalkReadingEveryFile", 2.0},
                            {"BM_VaultOfflineFeed", "BM_BareWalkReadingEveryFile", 10.0}});
}
