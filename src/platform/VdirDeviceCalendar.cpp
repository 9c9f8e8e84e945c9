#include "platform/VdirDeviceCalendar.h"

#include "platform/AnswerLater.h"
#include "platform/AppLifetime.h"
#include "platform/IcsCalendarFile.h"
#include "platform/KeyValueStore.h"
#include "platform/ModuleLoader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>

#include <memory>

#include <sys/stat.h>

namespace {

VdirDeviceCalendar::ConsentPrompt& consentPrompt()
{
    static VdirDeviceCalendar::ConsentPrompt prompt;
    return prompt;
}

// The parser, loaded once by whichever thread reads the calendar first.
ParseIcsCalendarFile icsParser()
{
    static const auto parse = loadModuleFunction<ParseIcsCalendarFile>(
        DUNMERE_MODULE_NAME, DUNMERE_MODULE_BUILT, kParseIcsCalendarFile);
    return parse;
}

// What one read of the folder may keep and spend in all, over every file: an ordinary calendar
// (hundreds of events, a handful an hour) stays far below both; thousands of invitations that
// repeat every second would otherwise cost seconds and hundreds of megabytes.
constexpr qint64 kFolderOccurrencesPerHour = 200;
constexpr qint64 kFolderSteps = 1'000'000;

QString homeCalendars()
{
    return QDir::homePath() + QStringLiteral("/.calendars");
}

} // namespace

struct VdirDeviceCalendar::Parsed
{
    // When the file was last changed (nanoseconds) and its size: it is parsed again when either moves.
    qint64 modified = -1;
    qint64 size = -1;
    // Nothing when the file could not be read or parsed.
    std::unique_ptr<IcsCalendarFile> file;
};

VdirDeviceCalendar::VdirDeviceCalendar(QString folder) : m_folder(std::move(folder)) {}

VdirDeviceCalendar::~VdirDeviceCalendar()
{
    qDeleteAll(m_cache);
}

QString VdirDeviceCalendar::folderKey()
{
    return QStringLiteral("deviceCalendarFolder");
}

QString VdirDeviceCalendar::accessKey()
{
    return QStringLiteral("deviceCalendarAccess");
}

void VdirDeviceCalendar::setConsentPrompt(ConsentPrompt prompt)
{
    consentPrompt() = std::move(prompt);
}

QString VdirDeviceCalendar::root() const
{
    if (!m_folder.isEmpty())
        return m_folder;
    const QString set = KeyValueStore::standard().string(folderKey()).value_or(QString()).trimmed();
    if (set.isEmpty())
        return homeCalendars();
    if (set == QLatin1String("~") || set.startsWith(QLatin1String("~/")))
        return QDir::homePath() + set.mid(1);
    return set;
}

bool VdirDeviceCalendar::isSetUp() const
{
    return QFileInfo(root()).isDir();
}

QString VdirDeviceCalendar::place() const
{
    const QString folder = root();
    const QString home = QDir::homePath();
    if (folder == home)
        return QStringLiteral("~");
    if (folder.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + folder.mid(home.size());
    return folder;
}

DeviceCalendar::Kept VdirDeviceCalendar::kept() const
{
    return {authorization(), root()};
}

DeviceCalendar::Authorization VdirDeviceCalendar::authorization() const
{
    const std::optional<QString> stored = KeyValueStore::standard().string(accessKey());
    if (!stored)
        return Authorization::notDetermined;
    // Only a consent given in this app reads as access; anything else stored is a refusal.
    return *stored == QLatin1String("granted") ? Authorization::fullAccess : Authorization::denied;
}

void VdirDeviceCalendar::requestFullAccess(QObject* context, AccessCallback done)
{
    QPointer<QObject> guard(context);
    const Authorization now = authorization();
    if (now != Authorization::notDetermined || !consentPrompt()) {
        const bool granted = now == Authorization::fullAccess;
        answerLater(context, [done = std::move(done), granted] { done(granted); });
        return;
    }
    consentPrompt()(context, [guard, done = std::move(done)](bool allowed) {
        KeyValueStore::standard().setValue(accessKey(),
                                           allowed ? QStringLiteral("granted") : QStringLiteral("denied"));
        if (guard)
            done(allowed);
    });
}

QList<DeviceCalendar::Calendar> VdirDeviceCalendar::calendars(const Kept& kept) const
{
    QList<Calendar> out;
    // No folder is no calendar, never the working folder.
    if (kept.folder.isEmpty())
        return out;
    const QDir dir(kept.folder);
    for (const QFileInfo& info : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        Calendar calendar;
        calendar.identifier = info.fileName();
        QFile name(info.filePath() + QStringLiteral("/displayname"));
        if (name.open(QIODevice::ReadOnly))
            calendar.title = QString::fromUtf8(name.read(4096)).trimmed();
        if (calendar.title.isEmpty())
            calendar.title = info.fileName();
        calendar.sourceType = SourceType::local;
        out.append(calendar);
    }
    return out;
}

const IcsCalendarFile* VdirDeviceCalendar::parsed(const QString& path) const
{
    // A plain stat: a QDateTime in local time for every file would cost more than the check saves.
    struct stat info
    {
    };
    const bool found = ::stat(QFile::encodeName(path).constData(), &info) == 0;
    const qint64 modified = found ? qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec : -1;
    const qint64 size = found ? qint64(info.st_size) : -1;
    Parsed*& entry = m_cache[path];
    if (entry && entry->modified == modified && entry->size == size)
        return entry->file.get();
    delete entry;
    entry = new Parsed;
    entry->modified = modified;
    entry->size = size;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    entry->file.reset(icsParser()(file.readAll()));
    return entry->file.get();
}

QList<DeviceCalendar::Event> VdirDeviceCalendar::events(const Kept& kept, const QDateTime& start,
                                                        const QDateTime& end,
                                                        const QStringList& calendarIdentifiers) const
{
    QList<Event> out;
    if (!start.isValid() || !end.isValid() || end <= start)
        return out;
    // Without the calendar module nothing can be read, as from a folder that cannot be opened.
    if (!icsParser())
        return out;
    const QDateTime from = start.toUTC();
    const QDateTime to = end.toUTC();
    const QString& folder = kept.folder;
    std::lock_guard lock(m_lock);
    QSet<QString> seen;
    QList<std::pair<Calendar, QString>> files;
    for (const Calendar& calendar : calendars(kept)) {
        if (!calendarIdentifiers.isEmpty() && !calendarIdentifiers.contains(calendar.identifier))
            continue;
        const QDir dir(folder + u'/' + calendar.identifier);
        for (const QString& name : dir.entryList({QStringLiteral("*.ics")}, QDir::Files)) {
            files.append({calendar, dir.filePath(name)});
            seen.insert(files.last().second);
        }
    }
    // Each file has caps of its own, but a folder holds one file per invitation: the whole read has
    // caps too. Each file may take its even share of what the files before it left, so a flood of
    // files read first still leaves every later one at least an even share of the whole.
    const qint64 hours = std::max<qint64>(1, (from.secsTo(to) + 3599) / 3600);
    IcsCalendarFile::Allowance left{hours * kFolderOccurrencesPerHour, kFolderSteps, &AppLifetime::ended};
    for (qsizetype i = 0; i < files.size(); ++i) {
        // The application is ending: nobody takes the answer, and the read holds up the end.
        if (AppLifetime::ended())
            return {};
        const IcsCalendarFile* file = parsed(files[i].second);
        if (!file)
            continue;
        const qint64 remaining = files.size() - i;
        IcsCalendarFile::Allowance share{(left.occurrences + remaining - 1) / remaining,
                                         (left.steps + remaining - 1) / remaining, left.stop};
        const IcsCalendarFile::Allowance given = share;
        file->occurrences(from, to, files[i].first, out, share);
        left.occurrences -= given.occurrences - share.occurrences;
        left.steps -= given.steps - share.steps;
    }
    if (AppLifetime::ended())
        return {};
    // Forget files that are gone.
    for (auto it = calendarIdentifiers.isEmpty() ? m_cache.begin() : m_cache.end(); it != m_cache.end();) {
        if (seen.contains(it.key())) {
            ++it;
        } else {
            delete it.value();
            it = m_cache.erase(it);
        }
    }
    return out;
}
