#include "phone/SampleVault.h"

#include "phone/VaultClock.h"
#include "phone/VaultFileWriter.h"
#include "phone/VaultLayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <filesystem>
#include <utility>

namespace fs = std::filesystem;

namespace {

struct Note
{
    QString path;
    QString content;
};

QString frontMatter(const QStringList& lines)
{
    return QStringLiteral("---\n") + lines.join(QLatin1Char('\n')) + QStringLiteral("\n---\n");
}

QString open(const QString& text, const QString& stamp = {})
{
    return QStringLiteral("- [ ] ") + text + stamp;
}

QString due(int days)
{
    return QStringLiteral(" \U0001F4C5 ") + VaultClock::day(days);
}

QList<Note> notes()
{
    const QString project = QStringLiteral("tags: [project]");
    const QString area = QStringLiteral("tags: [area]");
    const QString today = VaultClock::day(0);
    return {
        {QStringLiteral("1 Projects/Kitchen Remodel/Kitchen Remodel.md"),
         frontMatter(
             {QStringLiteral("phase: Choosing cabinets; contractor starts in three weeks"), project}) +
             QStringLiteral("# Kitchen Remodel\n\n") +
             QStringList{open(QStringLiteral("Pick a cabinet finish from the three samples")),
                         open(QStringLiteral("Get a second quote for the countertop"), due(0)),
                         open(QStringLiteral("Order the sink once the counter is chosen")),
                         QStringLiteral("- [x] Measure the room \u2705 ") + VaultClock::day(-6)}
                 .join(QLatin1Char('\n'))},
        {QStringLiteral("1 Projects/Kitchen Remodel/Contractor notes.md"),
         QStringLiteral(
             "# Contractor notes\n\nMarco can start the demolition on the 14th if the cabinets are "
             "ordered by then.")},
        {QStringLiteral("1 Projects/Half Marathon/Half Marathon.md"),
         frontMatter({QStringLiteral("phase: Week 6 of 12; long run is 9 miles this Saturday"), project}) +
             QStringLiteral("# Half Marathon\n\n") +
             open(QStringLiteral("Book a gait check at the running store")) + QLatin1Char('\n') +
             open(QStringLiteral("Buy two pairs of race socks"), due(-1))},
        {QStringLiteral("1 Projects/Garden Beds/Garden Beds.md"),
         frontMatter({QStringLiteral("phase: Lumber bought; building the second bed"), project}) +
             QStringLiteral("# Garden Beds\n\n") +
             open(QStringLiteral("Fill bed two with soil and compost")) + QLatin1Char('\n') +
             open(QStringLiteral("Plant garlic before the first frost"))},
        {QStringLiteral("2 Areas/Health/Health.md"),
         frontMatter({QStringLiteral("phase: Annual physical booked; keeping up with daily walks"), area}) +
             QStringLiteral("# Health\n\n") + open(QStringLiteral("Refill the allergy prescription"))},
        {QStringLiteral("2 Areas/Finances/Finances.md"),
         frontMatter({QStringLiteral("phase: Monthly budget review on the first Sunday"), area}) +
             QStringLiteral("# Finances\n\n") +
             open(QStringLiteral("Move the emergency fund to the high-yield account")) + QLatin1Char('\n') +
             open(QStringLiteral("Cancel the streaming service we stopped using"), due(2))},
        {QStringLiteral("0 Ingest/Idea - shared grocery list.md"),
         frontMatter({QStringLiteral("created: ") + today}) +
             QStringLiteral("Idea: one grocery list the whole house can add to, sorted by aisle.")},
        {QStringLiteral("0 Ingest/Call the vet about vaccines.md"),
         frontMatter({QStringLiteral("created: ") + VaultClock::day(-1)}) +
             QStringLiteral("The dog is due for vaccines next month, so call the vet to book a visit.")},
        {QStringLiteral("0 Ingest/Quote - Henry David Thoreau.md"),
         frontMatter({QStringLiteral("created: ") + VaultClock::day(-2)}) +
             QStringLiteral(
                 "\"Our life is frittered away by detail. Simplify, simplify.\" Henry David Thoreau")},
        {QStringLiteral("Journal/") + today + QStringLiteral(".md"),
         QStringLiteral("# ") + today +
             QStringLiteral(
                 "\n\n## Journal\nA good morning run before breakfast, and the cabinet samples arrived "
                 "in the afternoon.\n\n## To-dos\n") +
             open(QStringLiteral("Text Priya about Saturday"))},
        {QStringLiteral("3 Resources/Recipes/Weeknight chili.md"),
         QStringLiteral(
             "# Weeknight chili\n\nBrown the onions and spices first, then let it all simmer in one pot "
             "for at least half an hour.")},
        {QStringLiteral("5 Zettelkasten/Concepts/Small steps beat big plans.md"),
         QStringLiteral(
             "# Small steps beat big plans\n\nOne next action done today moves a project further than a "
             "perfect plan.")},
    };
}

SampleVault::Made failed(QString why)
{
    return {std::nullopt, std::move(why)};
}

} // namespace

QString SampleVault::folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
           QStringLiteral("/Sample Vault");
}

QString SampleVault::markerPath(const QString& folder)
{
    return folder + QStringLiteral("/.tarnvale/sample-vault");
}

SampleVault::Made SampleVault::make()
{
    const QString root = folder();
    const fs::path native(QFile::encodeName(root).toStdString());
    std::error_code error;
    const fs::file_status status = fs::symlink_status(native, error);
    if (fs::exists(status)) {
        // Only a real folder that carries our marker is ours to replace.
        const QFileInfo marker(markerPath(root));
        if (!fs::is_directory(status) || !marker.isFile() || marker.isSymLink())
            return failed(
                QStringLiteral("There is already a folder “Sample Vault” in Documents that the app did "
                               "not make, so it was left as it is."));
        fs::remove_all(native, error);
        if (error)
            return failed(QStringLiteral("Could not remove the old sample vault: ") +
                          QString::fromStdString(error.message()));
    }

    // The marker goes first, so a sample left half-written by a failure is still ours to redo.
    if (!QDir().mkpath(root + QStringLiteral("/.tarnvale")))
        return failed(QStringLiteral("Could not make the folder ") + root + QLatin1Char('.'));
    if (const std::optional<QString> why = VaultFileWriter::replace(
            markerPath(root),
            QByteArrayLiteral("The app wrote this sample vault and rewrites it, and all changes "
                              "made to it, each time the sample is chosen again.\n")))
        return failed(QStringLiteral("Could not write the sample vault: ") + *why);

    for (const Note& note : notes()) {
        const QString path = root + QLatin1Char('/') + note.path;
        if (!QDir().mkpath(QFileInfo(path).path()))
            return failed(QStringLiteral("Could not make the folder ") + QFileInfo(path).path() +
                          QLatin1Char('.'));
        if (const std::optional<QString> why =
                VaultFileWriter::replace(path, (note.content + QLatin1Char('\n')).toUtf8()))
            return failed(QStringLiteral("Could not write the sample vault: ") + *why);
    }
    if (const std::optional<QString> why = VaultLayout::save(VaultLayout{}, root))
        return failed(QStringLiteral("Could not write the sample vault: ") + *why);
    return {root, {}};
}
