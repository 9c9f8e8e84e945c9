/*
 * Reads a job from JSON and words it as the toast's single line. The state text alone picks the
 * wording, with billed, waitS and detail filling in the rest.
 */
#include "mission/MissionJob.h"

#include "core/Json.h"

std::optional<MissionJob> MissionJob::fromJson(const QJsonObject& object)
{
    return Json::record(
        object, Json::field("id", &MissionJob::id), Json::field("script", &MissionJob::script),
        Json::field("text", &MissionJob::text), Json::field("label", &MissionJob::label),
        Json::field("billed", &MissionJob::billed), Json::field("hides", &MissionJob::hides),
        Json::field("undoable", &MissionJob::undoable), Json::field("state", &MissionJob::state),
        Json::field("detail", &MissionJob::detail), Json::field("waitS", &MissionJob::waitS));
}

std::optional<MissionJob> MissionJob::decode(const QByteArray& body)
{
    return Json::decode<MissionJob>(body);
}

// Only a blank starts a new word, so a letter after a hyphen or a digit is lowered: "re-SEND 2Day"
// becomes "Re-send 2day".
QString capitalizedWords(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool wordStart = true;
    for (const QChar c : text) {
        if (c.isSpace()) {
            wordStart = true;
            out.append(c);
            continue;
        }
        out.append(wordStart ? c.toUpper() : c.toLower());
        wordStart = false;
    }
    return out;
}

QString MissionJob::line() const
{
    const QString label = capitalizedWords(this->label);
    // A job that gives no waitS is shown as waiting 4 s. The number is the one the job carries;
    // nothing here counts it down.
    if (state == QLatin1StringView("waiting"))
        return label + QStringLiteral(" in ") + QString::number(waitS.value_or(4)) + QStringLiteral(" s");
    if (state == QLatin1StringView("running"))
        return label + (billed ? QStringLiteral(" running (Claude)\u2026") : QStringLiteral(" sent"));
    if (state == QLatin1StringView("done"))
        return label + QStringLiteral(" done");
    if (state == QLatin1StringView("undone"))
        return label + (billed ? QStringLiteral(" cancelled") : QStringLiteral(" undone"));
    // Reached by "failed" and also by every state not matched above, so an unknown state reads as
    // a failure.
    if (detail.isEmpty())
        return label + QStringLiteral(" failed");
    return label + QStringLiteral(" failed: ") + detail;
}
