#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The dates and times of the feed as the widgets show them, in the local calendar, locale and time
// zone, counted from the Scheduler's now.

// A text that starts with a year-month-day date ("2027-01-05", "2027-01-05 09:40") as the short
// month and the day ("Jan 5"); any other text unchanged.
QString dayLabel(const QString& text);

// The start of an event today from its 12-hour time text ("9:00a", "3pm", "9:00–10:30am"); nothing
// for a text without an hour from 1 to 12 or with a minute a clock does not have. A time that falls
// in a daylight-saving gap becomes the first time after it; a repeated time, its first occurrence.
std::optional<QDateTime> eventTime(const QString& text);

// Today in the local time zone as "yyyy-MM-dd".
QString todayDateText();
