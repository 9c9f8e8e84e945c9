#pragma once

#include "platform/DeviceCalendar.h"

#include <QHash>

class IcsCalendarFile;

#include <mutex>

// The calendars of this computer as calendar sync tools keep them: a vdir folder (a setting) with
// one sub-folder of .ics files per calendar. Recurrences are expanded in the event's own time zone;
// a transparent event is free, a tentative one tentative, any other busy. Every calendar is a
// local one. Files are parsed again only when they change, by the calendar module, loaded with the
// first read of events: without it no event can be read, as from a folder that cannot be opened.
//
// Reading needs the user's consent, which the app asks once (through the prompt the app installs
// at start) and keeps in the standard defaults.
class VdirDeviceCalendar final : public DeviceCalendar
{
public:
    // Asks the user whether the app may read their calendars; answer exactly once.
    using ConsentPrompt = std::function<void(QObject* context, std::function<void(bool allowed)> answer)>;

    // folder empty: the folder of the settings as each call on the main thread finds it
    // (~/.calendars when unset).
    explicit VdirDeviceCalendar(QString folder = {});
    ~VdirDeviceCalendar() override;

    Authorization authorization() const override;
    Kept kept() const override;
    void requestFullAccess(QObject* context, AccessCallback done) override;
    // The folder is there.
    bool isSetUp() const override;
    // The folder, "~/" for the home folder.
    QString place() const override;
    // In kept's folder; nothing without one.
    QList<Calendar> calendars(const Kept& kept) const override;
    QList<Event> events(const Kept& kept, const QDateTime& start, const QDateTime& end,
                        const QStringList& calendarIdentifiers = {}) const override;

    static void setConsentPrompt(ConsentPrompt prompt);

    // The settings' keys: the vdir folder, and the stored consent ("granted" or "denied").
    static QString folderKey();
    static QString accessKey();

private:
    struct Parsed;

    // The folder the settings choose now. Main thread.
    QString root() const;
    // The parsed file, from the cache while it is unchanged; nothing when it could not be read or
    // parsed. Called with m_lock held.
    const IcsCalendarFile* parsed(const QString& path) const;

    QString m_folder;
    mutable std::mutex m_lock;
    mutable QHash<QString, Parsed*> m_cache;
};
