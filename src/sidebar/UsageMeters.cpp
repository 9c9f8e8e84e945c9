#include "sidebar/UsageMeters.h"

#include "core/ShownTime.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Report totals are summed without ever overflowing: a broken report shows a capped figure.
qint64 addCapped(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

UsageMeterModel meter(const QString& agent, const QString& window, const Usage::Window& w, double at)
{
    return {agent, window, w.percent, w.resetsAt, at};
}

} // namespace

QList<UsageMeterModel> UsageMeters::models(const Usage& usage)
{
    QList<UsageMeterModel> out;
    if (const std::optional<Usage::Claude>& claude = usage.claude) {
        const QString name = QStringLiteral("Claude");
        if (claude->fiveHour)
            out.append(meter(name, QStringLiteral("5h"), *claude->fiveHour, claude->at));
        if (claude->week)
            out.append(meter(name, QStringLiteral("week"), *claude->week, claude->at));
        if (claude->fable)
            out.append(meter(QStringLiteral("Fable"), QStringLiteral("week"), *claude->fable,
                             claude->fable->at.value_or(claude->at)));
    }
    if (const std::optional<Usage::Grok>& grok = usage.grok) {
        QString window = QStringLiteral("week");
        if (grok->period == QLatin1StringView("month"))
            window = QStringLiteral("month");
        else if (grok->period == QLatin1StringView("day"))
            window = QStringLiteral("day");
        out.append({QStringLiteral("Grok"), window, grok->percent, grok->resetsAt, grok->at});
    }
    return out;
}

std::optional<QString> UsageMeters::staleness(const Usage& usage, const QDateTime& now)
{
    const QList<UsageMeterModel> meters = models(usage);
    if (meters.isEmpty())
        return std::nullopt;
    double oldest = meters.first().at;
    for (const UsageMeterModel& m : meters)
        oldest = std::min(oldest, m.at);
    const double age = double(now.toMSecsSinceEpoch()) / 1000.0 - oldest / 1000.0;
    if (!(age > 3600))
        return std::nullopt;
    const double hours = std::trunc(age / 3600);
    // A reading from before the epoch's reach still says something sensible.
    const qint64 whole = hours >= 9.2e18 ? std::numeric_limits<qint64>::max() : qint64(hours);
    return QString::number(whole) + QStringLiteral("h old");
}

bool UsageMeters::showsTurnsLine(const Usage& usage)
{
    if (!usage.turns)
        return false;
    const QMap<QString, Usage::Count>& week = usage.turns->week;
    return std::any_of(week.cbegin(), week.cend(), [](const Usage::Count& c) { return c.turns != 0; });
}

bool UsageMeters::showsSomething(const Usage& usage)
{
    return usage.claude || usage.grok || showsTurnsLine(usage);
}

double UsageMeters::barFraction(qint64 percent)
{
    if (percent <= 0)
        return 0;
    return double(std::min<qint64>(percent, 100)) / 100.0;
}

QString UsageMeters::caption(const UsageMeterModel& meter)
{
    return (meter.agent + u' ' + meter.window).toUpper();
}

QString UsageMeters::resetText(const UsageMeterModel& meter, const QDateTime& now, const QLocale& locale)
{
    if (!meter.resetsAt)
        return QStringLiteral("\u2014");
    const QDateTime moment =
        QDateTime::fromMSecsSinceEpoch(qint64(std::floor(*meter.resetsAt)), Qt::UTC).toLocalTime();
    const QString time = ShownTime::time(moment.time(), locale);
    if (moment.date() == now.toLocalTime().date())
        return time;
    return locale.dayName(moment.date().dayOfWeek(), QLocale::ShortFormat) + u' ' + time;
}

QString UsageMeters::spokenLabel(const UsageMeterModel& meter, const QDateTime& now, const QLocale& locale)
{
    QStringList parts{meter.agent + u' ' + meter.window,
                      QString::number(meter.percent) + QStringLiteral(" percent")};
    if (meter.resetsAt)
        parts.append(QStringLiteral("resets ") + resetText(meter, now, locale));
    return parts.join(QStringLiteral(", "));
}

QString UsageMeters::turnsText(const QMap<QString, Usage::Count>& counts)
{
    qint64 turns = 0, tokens = 0;
    for (const Usage::Count& c : counts) {
        turns = addCapped(turns, c.turns);
        tokens = addCapped(tokens, c.tokens);
    }
    QString text = turns == 1 ? QStringLiteral("1 turn") : QString::number(turns) + QStringLiteral(" turns");
    if (tokens >= 1)
        text += QStringLiteral(" \u00B7 ") + tokenCount(tokens) + QStringLiteral(" tok");
    return text;
}

QString UsageMeters::turnsLineText(const Usage::Turns& turns)
{
    return QStringLiteral("TODAY ") + turnsText(turns.today) + QStringLiteral("   WEEK ") +
           turnsText(turns.week);
}

QString UsageMeters::tokenCount(qint64 tokens)
{
    if (tokens < 1000)
        return QString::number(tokens);
    if (tokens <= 999'999)
        return QString::number(tokens / 1000) + u'k';
    // Written with a point in every locale.
    return QString::asprintf("%.1fM", double(tokens) / 1'000'000.0);
}
