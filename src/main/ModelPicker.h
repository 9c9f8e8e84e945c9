#pragma once

#include "core/BaseInfo.h"
#include "core/ChatEnums.h"
#include "core/HomeBase.h"
#include "core/ModelOption.h"
#include "core/Session.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// The agent and model a chosen row stands for (no model: the base's default one).
struct ModelChoice
{
    SessionKind kind = SessionKind::claude;
    std::optional<QString> model;

    bool operator==(const ModelChoice&) const = default;
};

// The sheet in which the user picks the agent and model of a new chat on one home base, or a plain
// shell. It asks nothing of the base itself: the rows come from what the base said of itself or
// from its chats, and the choice goes back through picked() or terminalChosen() after the sheet was
// asked to close.
class ModelPickerModel : public QObject
{
    Q_OBJECT
public:
    ModelPickerModel(const QString& title, const QList<ModelOption>& models, bool terminal,
                     QObject* parent = nullptr);

    // The picker for the pending base, as the main window builds it.
    static ModelPickerModel* forBase(const HomeBase& base, const QList<HomeBase>& bases,
                                     const QHash<QString, BaseInfo>& about, const QList<Session>& sessions,
                                     QObject* parent = nullptr);

    QString title() const { return m_title; }
    const QList<ModelOption>& models() const { return m_models; }
    // Whether the Terminal section shows.
    bool terminal() const { return m_terminal; }

    // The option whose description is open; at most one at a time.
    std::optional<ModelOption> info() const { return m_info; }
    // The description state as one row sees it: the open option when it is this row's.
    std::optional<ModelOption> infoFor(const ModelOption& row) const;
    // What a row's popover writes back: none closes the description when it is this row's; an
    // option is ignored.
    void setInfoFor(const ModelOption& row, const std::optional<ModelOption>& value);
    // The info button of a row: opens its description (closing any other).
    void showInfo(const ModelOption& option);

    // A model row: asks to close the sheet, then hands the option back.
    void choose(const ModelOption& option);
    // The Terminal row: asks to close the sheet, then says so.
    void chooseTerminal();
    // Cancel: only closes the sheet.
    void cancel();

    // The section header: "On <name or host>" when two or more bases are listed, else "Model".
    static QString titleFor(const QList<HomeBase>& bases, const std::optional<HomeBase>& pendingBase);
    // The base's own models from /about, else the models of its first chat that lists some, else none.
    static std::optional<QList<ModelOption>> offeredModels(const QString& baseId,
                                                           const QHash<QString, BaseInfo>& about,
                                                           const QList<Session>& sessions);
    // Claude, then Grok unless the base said it has no Grok.
    static QList<ModelOption> fallbackModels(const QString& baseId, const QHash<QString, BaseInfo>& about);
    // The two default rows, Claude and Grok.
    static QList<ModelOption> defaultModels();
    // The Terminal section shows only when the base said it offers shells.
    static bool showsTerminal(const QString& baseId, const QHash<QString, BaseInfo>& about);
    // The chat a row stands for: grok only for kind "grok"; no model for the default rows.
    static ModelChoice choiceFor(const ModelOption& option);
    // How long a choice waits before the main window takes it, so the folder sheet opens only
    // once the model sheet has closed.
    static constexpr std::chrono::milliseconds handOffDelay{350};
    // Runs takeChoice after the hand-off delay, unless context is gone by then.
    static void handOffLater(QObject* context, std::function<void()> takeChoice);
    // The text of a row's description: its blurb, else the usual line for its id and label.
    static QString description(const ModelOption& option);
    // The info button's accessible name: "About <label>".
    static QString infoAccessibleName(const ModelOption& option);
    // Texts of the sheet.
    static QString listTitle() { return QStringLiteral("Models"); }
    static QString cancelTitle() { return QStringLiteral("Cancel"); }
    static QString terminalTitle() { return QStringLiteral("Terminal"); }
    static QString terminalFooter()
    {
        return QStringLiteral("A plain shell in the folder you pick next. No model.");
    }

Q_SIGNALS:
    void infoChanged();
    // The sheet should close now; sent before picked() and terminalChosen().
    void dismissRequested();
    void picked(const ModelOption& option);
    void terminalChosen();

private:
    QString m_title;
    QList<ModelOption> m_models;
    bool m_terminal = false;
    std::optional<ModelOption> m_info;
};
