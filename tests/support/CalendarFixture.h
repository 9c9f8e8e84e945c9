#pragma once

#include "platform/KeyValueStore.h"
#include "platform/MemoryKeyValueStore.h"
#include "support/ManualScheduler.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

// A fixed place and time for calendar tests: Berlin's time zone, US English, a manual clock, the
// settings in memory and a vdir folder to write calendars into.
class CalendarFixture : public ::testing::Test
{
protected:
    CalendarFixture()
    {
        m_savedTz = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        tzset();
        m_savedLocale = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        KeyValueStore::setStandard(&settings);
    }
    ~CalendarFixture() override
    {
        KeyValueStore::setStandard(nullptr);
        QLocale::setDefault(m_savedLocale);
        if (m_savedTz.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_savedTz);
        tzset();
    }

    // A local wall-clock time in Berlin, as UTC.
    static QDateTime local(int y, int mo, int d, int h = 0, int mi = 0)
    {
        return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime).toUTC();
    }

    // Writes one .ics file (the VEVENT lines given) into a calendar folder.
    void writeEvent(const QString& calendar, const QString& name, const QString& events,
                    const QString& displayName = {})
    {
        const QString folder = vdir.path() + u'/' + calendar;
        QDir().mkpath(folder);
        if (!displayName.isEmpty()) {
            QFile title(folder + QStringLiteral("/displayname"));
            ASSERT_TRUE(title.open(QIODevice::WriteOnly));
            title.write(displayName.toUtf8());
        }
        QFile file(folder + u'/' + name + QStringLiteral(".ics"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QString text = QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Dunmere//test//EN\r\n") +
                       kBerlin + events + QStringLiteral("END:VCALENDAR\r\n");
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
            .replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        file.write(text.toUtf8());
    }
    void makeCalendar(const QString& calendar, const QString& displayName = {})
    {
        QDir().mkpath(vdir.path() + u'/' + calendar);
        if (!displayName.isEmpty()) {
            QFile title(vdir.path() + u'/' + calendar + QStringLiteral("/displayname"));
            ASSERT_TRUE(title.open(QIODevice::WriteOnly));
            title.write(displayName.toUtf8());
        }
    }

    static inline const QString kBerlin = QStringLiteral(
        "BEGIN:VTIMEZONE\nTZID:Europe/Berlin\n"
        "BEGIN:DAYLIGHT\nTZOFFSETFROM:+0100\nTZOFFSETTO:+0200\nTZNAME:CEST\nDTSTART:19700329T020000\n"
        "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\nEND:DAYLIGHT\n"
        "BEGIN:STANDARD\nTZOFFSETFROM:+0200\nTZOFFSETTO:+0100\nTZNAME:CET\nDTSTART:19701025T030000\n"
        "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\nEND:STANDARD\nEND:VTIMEZONE\n");

    ScopedManualScheduler scheduler;
    MemoryKeyValueStore settings;
    QTemporaryDir vdir;

private:
    QByteArray m_savedTz;
    QLocale m_savedLocale;
};
