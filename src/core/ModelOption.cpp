#include "core/ModelOption.h"

#include "core/Json.h"

std::optional<ModelOption> ModelOption::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    ModelOption m{
        r.string(QLatin1StringView("id")),
        r.string(QLatin1StringView("label")),
        r.optString(QLatin1StringView("kind")),
        r.optBoolean(QLatin1StringView("effort")),
        r.optString(QLatin1StringView("effortDefault")),
        r.optString(QLatin1StringView("blurb")),
    };
    if (!r.ok())
        return std::nullopt;
    return m;
}

QString modelBlurb(const QString& id, const QString& label)
{
    const QString t = (id + QLatin1Char(' ') + label).toLower();
    const auto has = [&t](const char* word) { return t.contains(QLatin1StringView(word)); };
    if (has("fable") || has("mythos"))
        return QStringLiteral("Top of the line. Hardest problems, big refactors, and work you want right the "
                              "first time. Slowest.");
    if (has("opus"))
        return QStringLiteral(
            "Deep work: hard code changes, long multi-step tasks, careful reasoning. Slower "
            "and costs the most.");
    if (has("sonnet"))
        return QStringLiteral(
            "The everyday pick: coding, writing, and questions, with a good balance of speed "
            "and quality.");
    if (has("haiku"))
        return QStringLiteral("Fast and cheap: quick questions, summaries, naming, small edits. Not for hard "
                              "reasoning.");
    if (has("gemma"))
        return QStringLiteral("Google's open model on the gateway. Chat, summaries, drafts. Weak with tools; "
                              "keep it to talk.");
    if (has("glm") && has("flash"))
        return QStringLiteral("Z.ai's fast open model: quick answers and drafts at low cost.");
    if (has("glm"))
        return QStringLiteral("Z.ai's open model: solid coding and chat, weaker tool use than Claude.");
    if (has("grok") && has("fast"))
        return QStringLiteral("Grok tuned for speed: quick coding turns and small edits.");
    if (has("grok"))
        return QStringLiteral(
            "xAI's model: coding and chat with web search. A second opinion beside Claude.");
    return QStringLiteral("A model this home base offers. No notes on it yet.");
}
