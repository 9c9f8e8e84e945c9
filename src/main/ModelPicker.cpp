/*
 * Works out which models can be offered for a base and reports the user's choice by signals.
 * forBase() prefers the models the base itself listed, then those of one of its sessions, then a
 * built-in list. The only state that changes afterwards is the row whose info is open; closing the
 * sheet is left to whoever listens to dismissRequested().
 */
#include "main/ModelPicker.h"

#include "platform/Scheduler.h"

ModelPickerModel::ModelPickerModel(const QString& title, const QList<ModelOption>& models, bool terminal,
                                   QObject* parent)
    : QObject(parent), m_title(title), m_models(models), m_terminal(terminal)
{}

ModelPickerModel* ModelPickerModel::forBase(const HomeBase& base, const QList<HomeBase>& bases,
                                            const QHash<QString, BaseInfo>& about,
                                            const QList<Session>& sessions, QObject* parent)
{
    const QList<ModelOption> models =
        offeredModels(base.id, about, sessions).value_or(fallbackModels(base.id, about));
    return new ModelPickerModel(titleFor(bases, base), models, showsTerminal(base.id, about), parent);
}

// Matches by id alone, so a row still counts as open if its label or blurb differs from the stored
// option.
std::optional<ModelOption> ModelPickerModel::infoFor(const ModelOption& row) const
{
    if (m_info && m_info->id == row.id)
        return m_info;
    return std::nullopt;
}

void ModelPickerModel::setInfoFor(const ModelOption& row, const std::optional<ModelOption>& value)
{
    // Only closing goes through the popover, and only the open row's popover can close it;
    // opening is the info button's job.
    if (value || !infoFor(row))
        return;
    m_info.reset();
    Q_EMIT infoChanged();
}

void ModelPickerModel::showInfo(const ModelOption& option)
{
    if (m_info == option)
        return;
    m_info = option;
    Q_EMIT infoChanged();
}

// The dismissal is sent before the choice, and `option` is read again after it, so the reference
// must survive whatever the closing destroys.
void ModelPickerModel::choose(const ModelOption& option)
{
    Q_EMIT dismissRequested();
    Q_EMIT picked(option);
}

void ModelPickerModel::chooseTerminal()
{
    Q_EMIT dismissRequested();
    Q_EMIT terminalChosen();
}

void ModelPickerModel::cancel()
{
    Q_EMIT dismissRequested();
}

// With fewer than two bases there is nothing to tell apart, so the title stays general. With two,
// a base named "Studio" gives "On Studio", and one without a name shows its host.
QString ModelPickerModel::titleFor(const QList<HomeBase>& bases, const std::optional<HomeBase>& pendingBase)
{
    if (bases.size() < 2 || !pendingBase)
        return QStringLiteral("Model");
    return QStringLiteral("On ") + (pendingBase->name.isEmpty() ? pendingBase->host : pendingBase->name);
}

// An empty list counts as no answer, both from the base and from a session. Among sessions, the
// first in the given order that has models wins.
std::optional<QList<ModelOption>> ModelPickerModel::offeredModels(const QString& baseId,
                                                                  const QHash<QString, BaseInfo>& about,
                                                                  const QList<Session>& sessions)
{
    if (const auto it = about.constFind(baseId); it != about.constEnd() && !it->models.isEmpty())
        return it->models;
    for (const Session& session : sessions) {
        if (session.baseId == baseId && !session.models.isEmpty())
            return session.models;
    }
    return std::nullopt;
}

// Claude must stay first, because fallbackModels() keeps only the first entry for a base without
// grok.
QList<ModelOption> ModelPickerModel::defaultModels()
{
    ModelOption claude;
    claude.id = QStringLiteral("claude");
    claude.label = QStringLiteral("Claude");
    claude.kind = QStringLiteral("claude");
    claude.blurb = QStringLiteral("Claude on its default model.");
    ModelOption grok;
    grok.id = QStringLiteral("grok");
    grok.label = QStringLiteral("Grok");
    grok.kind = QStringLiteral("grok");
    grok.blurb = modelBlurb(grok.id, grok.label);
    return {claude, grok};
}

QList<ModelOption> ModelPickerModel::fallbackModels(const QString& baseId,
                                                    const QHash<QString, BaseInfo>& about)
{
    const QList<ModelOption> defaults = defaultModels();
    const auto it = about.constFind(baseId);
    // Grok is dropped only when the base has said it lacks it; a base not heard from yet gets
    // both.
    if (it != about.constEnd() && !it->features.grok)
        return {defaults.first()};
    return defaults;
}

// Unlike grok, the terminal needs a clear yes: an unknown base, or one that leaves the flag unset,
// gives false.
bool ModelPickerModel::showsTerminal(const QString& baseId, const QHash<QString, BaseInfo>& about)
{
    const auto it = about.constFind(baseId);
    return it != about.constEnd() && it->features.terminal.value_or(false);
}

// The ids "claude" and "grok" name no specific model, so `model` is left alone for them. An option
// of kind "grok" with id "grok-x" gives kind grok and model "grok-x"; a kind other than "grok" is
// treated as claude.
ModelChoice ModelPickerModel::choiceFor(const ModelOption& option)
{
    ModelChoice choice;
    choice.kind = option.kind == QStringLiteral("grok") ? SessionKind::grok : SessionKind::claude;
    if (option.id != u"claude" && option.id != u"grok")
        choice.model = option.id;
    return choice;
}

void ModelPickerModel::handOffLater(QObject* context, std::function<void()> takeChoice)
{
    Scheduler::shared().after(handOffDelay, context, std::move(takeChoice));
}

// Only the presence of a blurb is tested, so one that is set but empty is still used as it is.
QString ModelPickerModel::description(const ModelOption& option)
{
    return option.blurb ? *option.blurb : modelBlurb(option.id, option.label);
}

QString ModelPickerModel::infoAccessibleName(const ModelOption& option)
{
    return QStringLiteral("About ") + option.label;
}
