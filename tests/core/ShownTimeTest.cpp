#include "core/ShownTime.h"

#include <gtest/gtest.h>

namespace {

struct Case
{
    const char* locale;
    QString time;
    QString dayAndTime;
};

// A Tuesday evening, in the zone the test runs in.
QDateTime tuesdayEvening()
{
    return QDateTime(QDate(2025, 3, 11), QTime(21, 5, 42));
}

} // namespace

TEST(ShownTimeTest, TheLocalesShortTimeWithoutSeconds)
{
    for (const Case& c : QList<Case>{
             // The C locale's short form holds seconds; shown times never do.
             {"C", "21:05", "Tue 21:05"},
             {"en_US", "9:05\u202fPM", "Tue 9:05\u202fPM"},
             {"de_DE", "21:05", "Di. 21:05"},
         }) {
        const QLocale locale =
            QString::fromLatin1(c.locale) == u"C" ? QLocale::c() : QLocale(QLatin1StringView(c.locale));
        QString time = ShownTime::time(tuesdayEvening().time(), locale);
        QString day = ShownTime::dayAndTime(tuesdayEvening().toUTC(), locale);
        // Whichever space this Qt's locale data puts before the day-half mark.
        time.replace(u' ', u'\u202f');
        day.replace(u' ', u'\u202f');
        EXPECT_EQ(time, c.time) << c.locale;
        EXPECT_EQ(day, QString(c.dayAndTime).replace(u' ', u'\u202f')) << c.locale;
        EXPECT_FALSE(ShownTime::timeFormat(locale).contains(u's')) << c.locale;
    }
}
