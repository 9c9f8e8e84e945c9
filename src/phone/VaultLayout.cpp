/*
 * Decides which vault folder plays which role. load() takes the stored JSON file if it arrives in
 * time, lies inside the vault and passes decode(); otherwise guess() matches the top-level folder
 * names. save() stores what encode() produces, and encode() and decode() have to agree on the
 * keys. Nothing is cached, so each load() looks at the disk again and may block while the cloud
 * drive delivers the file.
 */
#include "phone/VaultLayout.h"

#include "core/Json.h"
#include "phone/VaultClock.h"
#include "phone/VaultFileWriter.h"
#include "phone/VaultPaths.h"
#include "phone/VaultText.h"
#include "platform/AppLifetime.h"
#include "platform/CloudFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

const QLatin1String layoutFolder(".tarnvale");
const QLatin1String layoutName("config.json");

// A folder name from the layout file names a place inside the vault, nothing else.
bool usableFolder(const QString& name)
{
    // The test is for the two dots anywhere, so "Notes..old" is refused along with "../Other",
    // while a nested "Work/Projects" passes.
    if (name.startsWith(QLatin1Char('/')) || name.contains(QLatin1String("..")))
        return false;
    return std::none_of(name.cbegin(), name.cend(),
                        [](QChar c) { return c.category() == QChar::Other_Control; });
}

bool fileExists(const QString& path)
{
    return QFileInfo::exists(path);
}

} // namespace

// decode() checks the names listed here, so a role left out would be accepted without the folder
// check.
QStringList VaultLayout::folders() const
{
    return {projects, areas, resources, zettelkasten, ingest, journal};
}

// decode() insists on each key written here; dropping one would send the next load() to guess().
QByteArray VaultLayout::encode() const
{
    // QJsonObject keeps its keys sorted.
    QJsonObject object{
        {QStringLiteral("projects"), projects},
        {QStringLiteral("areas"), areas},
        {QStringLiteral("ingest"), ingest},
        {QStringLiteral("journal"), journal},
        {QStringLiteral("resources"), resources},
        {QStringLiteral("zettelkasten"), zettelkasten},
        {QStringLiteral("discreet"), QJsonArray::fromStringList(discreet)},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

std::optional<VaultLayout> VaultLayout::decode(const QByteArray& json)
{
    const std::optional<QJsonObject> object = Json::parseObject(json);
    if (!object)
        return std::nullopt;
    JsonReader r(*object);
    // Filled by position, in the order the fields are declared, which is not the order of
    // folders(). All six folders are strings, so a swapped pair would compile and silently
    // exchange roles.
    VaultLayout layout{r.string(QLatin1StringView("projects")),  r.string(QLatin1StringView("areas")),
                       r.string(QLatin1StringView("ingest")),    r.string(QLatin1StringView("journal")),
                       r.string(QLatin1StringView("resources")), r.string(QLatin1StringView("zettelkasten")),
                       r.strings(QLatin1StringView("discreet"))};
    if (!r.ok())
        return std::nullopt;
    const QStringList names = layout.folders();
    // One bad folder name rejects the whole file. The discreet entries are note names, not places,
    // and are not checked.
    if (!std::all_of(names.cbegin(), names.cend(), usableFolder))
        return std::nullopt;
    return layout;
}

QString VaultLayout::filePath(const QString& vault)
{
    return vault + QLatin1Char('/') + layoutFolder + QLatin1Char('/') + layoutName;
}

VaultLayout VaultLayout::load(const QString& vault)
{
    if (layoutFileReady(vault)) {
        QFile file(filePath(vault));
        // A layout file that links out of the vault is not the vault's.
        if (VaultPaths::contains(vault, file.fileName()) && file.open(QIODevice::ReadOnly)) {
            if (std::optional<VaultLayout> layout = decode(file.readAll()))
                return *layout;
        }
    }
    // The guess is not written back, so it follows renamed folders until save() stores a layout.
    return guess(vault);
}

VaultLayout VaultLayout::guess(const QString& vault)
{
    const QStringList names = topFolders(vault);
    // An exact default name wins, then the first folder containing the word in any case, then the
    // default even if no such folder exists. Nothing reserves a folder: "Project Areas" can serve
    // as both projects and areas.
    const auto pick = [&names](const QString& word, const QString& fallback) {
        if (names.contains(fallback))
            return fallback;
        for (const QString& name : names) {
            if (name.toLower().contains(word))
                return name;
        }
        return fallback;
    };
    VaultLayout layout;
    layout.projects = pick(QStringLiteral("project"), QStringLiteral("1 Projects"));
    layout.areas = pick(QStringLiteral("area"), QStringLiteral("2 Areas"));
    // The inner pick runs first and its result is the outer one's default, so a found "Inbox"
    // beats "My Ingest"; "ingest" is searched only when the inner pick found no folder. Journal
    // and zettelkasten work alike, with "daily" and "note" as the inner words.
    layout.ingest = pick(QStringLiteral("ingest"), pick(QStringLiteral("inbox"), QStringLiteral("0 Ingest")));
    layout.journal =
        pick(QStringLiteral("journal"), pick(QStringLiteral("daily"), QStringLiteral("Journal")));
    layout.resources = pick(QStringLiteral("resource"), QStringLiteral("3 Resources"));
    layout.zettelkasten =
        pick(QStringLiteral("zettel"), pick(QStringLiteral("note"), QStringLiteral("5 Zettelkasten")));
    return layout;
}

std::optional<QString> VaultLayout::save(const VaultLayout& layout, const QString& vault)
{
    const QString folder = vault + QLatin1Char('/') + layoutFolder;
    // Succeeds too when the folder exists. It has to come first, since the writer puts its
    // temporary file beside the target and makes no folders.
    if (!QDir().mkpath(folder))
        return QStringLiteral("Could not make the folder %1.").arg(folder);
    return VaultFileWriter::replace(filePath(vault), layout.encode());
}

QStringList VaultLayout::topFolders(const QString& vault)
{
    // A link to a folder is no folder, as in the walk.
    QStringList names = QDir(vault).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    // guess() takes the first match, so this order decides between "Old Projects" and "Side
    // Projects".
    const QCollator collator = VaultText::collator(Qt::CaseInsensitive);
    std::stable_sort(names.begin(), names.end(), [&collator](const QString& a, const QString& b) {
        return VaultText::finderCompare(a, b, collator) < 0;
    });
    return names;
}

bool VaultLayout::layoutFileReady(const QString& vault)
{
    const QString path = filePath(vault);
    if (fileExists(path))
        return true;
    // An evicted file leaves ".config.json.icloud" in its place. Without that there is nothing to
    // wait for, and the answer comes at once.
    if (!fileExists(vault + QLatin1Char('/') + layoutFolder + QLatin1String("/.") + layoutName +
                    QLatin1String(".icloud")))
        return false;
    CloudFiles::shared().startDownloading(path);
    const QDateTime deadline = VaultClock::now().addMSecs(3000);
    // Looks about every 200 ms, so some 15 times at most, and gives up early when the app is
    // ending.
    while (VaultClock::now() < deadline && !AppLifetime::ended()) {
        if (fileExists(path))
            break;
        VaultClock::wait(std::chrono::milliseconds(200));
    }
    // Asked again because the file may have arrived during the last wait, after the loop's own
    // check.
    return fileExists(path);
}
