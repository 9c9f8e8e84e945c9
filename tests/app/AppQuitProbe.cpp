// Quits while a calendar read and a vault read are running, as the app does when the user quits
// during a Mission Control refresh: the calendar holds an invitation whose rule never matches, and
// the vault a note the cloud drive evicted, which the clock (standing still) never lets the read
// stop waiting for. Prints what happens; AppEndTest reads it. A process that waited on either read
// would never end.
#include "mission/Mission.h"
#include "phone/VaultFeed.h"
#include "platform/CloudFiles.h"
#include "platform/DeviceCalendar.h"
#include "platform/OffThread.h"
#include "support/ManualScheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>

#include <cstdio>
#include <future>

namespace {

void sayLine(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        sayLine(QStringLiteral("could not write ") + path);
}

// A cloud drive that never brings a file down, and tells when the vault first asks for one: the
// read then waits for it.
class NeverArrives final : public CloudFiles
{
public:
    void startDownloading(const QString&) override
    {
        std::call_once(m_once, [this] { m_asked.set_value(); });
    }
    void waitUntilAsked() { m_asked.get_future().wait(); }

private:
    std::once_flag m_once;
    std::promise<void> m_asked;
};

} // namespace

int main(int argc, char** argv)
{
    // Time stands still: the vault's budget for evicted notes never runs out.
    ManualScheduler clock(QDateTime(QDate(2026, 12, 15), QTime(9, 0), Qt::UTC));
    Scheduler::setShared(&clock);
    NeverArrives drive;
    CloudFiles::setShared(&drive);
    {
        QCoreApplication app(argc, argv);
        const QString home = QDir::homePath();
        writeFile(home + QStringLiteral("/.calendars/work/never.ics"),
                  "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//probe//EN\r\nBEGIN:VEVENT\r\nUID:never\r\n"
                  "SUMMARY:Never\r\nDTSTART:20261214T080000Z\r\n"
                  "RRULE:FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
        const QString vault = home + QStringLiteral("/vault");
        writeFile(vault + QStringLiteral("/1 Projects/.Plan.md.icloud"), "placeholder");

        QObject context;
        const QDateTime week(QDate(2026, 12, 14), QTime(0, 0), Qt::UTC);
        OffThread::run(
            &context,
            [week, kept = DeviceCalendar::shared().kept()] {
                return DeviceCalendar::shared().events(kept, week, week.addDays(7));
            },
            [](const QList<DeviceCalendar::Event>&) { sayLine(QStringLiteral("calendar read answered")); });
        OffThread::run(
            OffThread::vault(), &context, [vault] { return VaultFeed::mission(vault); },
            [](const Mission&) { sayLine(QStringLiteral("vault read answered")); });
        drive.waitUntilAsked();
        sayLine(QStringLiteral("the vault read waits for its note"));
        sayLine(QStringLiteral("app ends"));
    }
    CloudFiles::setShared(nullptr);
    Scheduler::setShared(nullptr);
    sayLine(QStringLiteral("process ends"));
    return 0;
}
