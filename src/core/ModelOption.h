#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// A model that a home base (or the phone-alone mode) offers. Read from the /about answer and the
// home base's chat list; never written.
struct ModelOption
{
    QString id;
    QString label;
    // The SessionKind text of the agent that runs the model ("claude" or "grok").
    std::optional<QString> kind;
    // Whether the model takes an effort level; none counts as yes.
    std::optional<bool> effort;
    std::optional<QString> effortDefault;
    // One-line description; when none, views show modelBlurb(id, label).
    std::optional<QString> blurb;

    static std::optional<ModelOption> fromJson(const QJsonObject& object);

    bool operator==(const ModelOption&) const = default;
};

// A one-line description of a model, picked from words in its id and label.
QString modelBlurb(const QString& id, const QString& label);
