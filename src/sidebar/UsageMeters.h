#pragma once

#include "main/Usage.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QMap>
#include <QString>

#include <optional>

// One meter of a usage strip: an agent's limit window ("Claude" "5h", "Claude" "week", "Fable"
// "week", "Grok" "day"/"week"/"month") with its share used, its reset and when it was read.
struct UsageMeterModel
{
    QString agent;
    QString window;
    qint64 percent = 0;
    std::optional<double> resetsAt; // ms since 1970
    double at = 0;                  // ms since 1970

    // "Claude-5h": meters are told apart by it.
    QString id() const { return agent + u'-' + window; }

    bool operator==(const UsageMeterModel&) const = default;
};

// The texts and figures a usage strip shows for one report. Numbers are written the same in
// every locale ("999k", "1.0M", "42%"); only reset times follow the user's locale.
class UsageMeters
{
public:
    UsageMeters() = delete;

    static constexpr qint64 kWarningPercent = 80;

    // The meters in fixed order: Claude 5h, Claude week, Fable week, Grok; absent parts skipped.
    static QList<UsageMeterModel> models(const Usage& usage);
    // "<n>h old" when the oldest reading of any meter is more than an hour old; nothing otherwise
    // or without meters.
    static std::optional<QString> staleness(const Usage& usage, const QDateTime& now);
    // Whether the report gets a strip in the sidebar at all: a Claude or Grok part, or a turns line.
    static bool showsSomething(const Usage& usage);
    // The turns line shows when some member of the week's counts has turns.
    static bool showsTurnsLine(const Usage& usage);

    static bool isWarning(qint64 percent) { return percent >= kWarningPercent; }
    // The filled share of the bar, 0 to 1.
    static double barFraction(qint64 percent);
    static QString percentText(qint64 percent) { return QString::number(percent) + u'%'; }
    // "CLAUDE 5H", "FABLE WEEK", "GROK MONTH".
    static QString caption(const UsageMeterModel& meter);
    // "—" without a reset; the time alone when it falls on today, else the short weekday and time.
    static QString resetText(const UsageMeterModel& meter, const QDateTime& now,
                             const QLocale& locale = QLocale::system());
    // "Claude 5h, 42 percent, resets 3:00 PM".
    static QString spokenLabel(const UsageMeterModel& meter, const QDateTime& now,
                               const QLocale& locale = QLocale::system());

    // "12 turns · 1.2M tok", "1 turn", "0 turns".
    static QString turnsText(const QMap<QString, Usage::Count>& counts);
    // "TODAY <today>   WEEK <week>".
    static QString turnsLineText(const Usage::Turns& turns);
    static QString tokenCount(qint64 tokens);
};
