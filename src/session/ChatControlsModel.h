#pragma once

#include "core/ChatEnums.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

class ChatAlert;
class ChatRef;

// The chat controls strip of the screen's toolbar. Closed, it is one button showing the state of
// the chat's stream; open, it also offers the approval mode (Ask / Auto), the effort (for models
// that take one) and the model menu. A chat of a home base changes its settings by a request to
// the base, whose answer wins; a phone-alone chat changes them on its phone agent. Each change
// that took leaves a short system message in the transcript.
class ChatControlsModel : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kTimeout{10'000};

    explicit ChatControlsModel(ChatRef& chat, QObject* parent = nullptr);

    // The strip.
    bool isOpen() const { return m_open; }
    void toggle();
    // The screen's measured width; 0 until measured.
    qreal barWidth() const { return m_barWidth; }
    void setBarWidth(qreal width);
    // While open: barWidth − 64, never under 200, and 329 until the width is known. Closed: none.
    std::optional<qreal> maxWidth() const;
    ConnectionState connectionState() const;
    // The toggle's accessibility: "Show title" / "Chat controls", and the state in words.
    QString toggleAccessibleName() const;
    static QString stateText(ConnectionState state);

    // The approval mode button.
    ApprovalMode approval() const;
    QString modeLabel() const;
    QString modeAccessibleName() const;
    QString modeAccessibleHint() const;
    bool isSettingMode() const { return m_settingMode; }
    // The button's press: the other mode.
    void toggleApproval();
    void setApproval(ApprovalMode next);

    // The effort menu, shown for models that take an effort.
    bool showsEffort() const;
    EffortLevel currentEffort() const;
    // Whether the chat names its effort itself (else it is the model's default).
    bool isEffortExplicit() const;
    QString effortLabel() const;
    QString effortAccessibleName() const;
    bool isSettingEffort() const { return m_settingEffort; }
    void setEffort(EffortLevel level);

    ChatAlert& modeError() const { return *m_modeError; }
    ChatAlert& effortError() const { return *m_effortError; }

    // The width of a strip label: min(cap, ceil(textWidth + max(characters − 1, 0)) + 1), the text
    // measured in the theme's text-input font at 11 pt, the second term its 1 pt letter spacing.
    static qreal labelWidth(qreal textWidth, qsizetype characters, qreal cap);
    // "Low", "Med", "High" and "Low", "Medium", "High".
    static QString shortName(EffortLevel level);
    static QString fullName(EffortLevel level);

Q_SIGNALS:
    void changed();
    // The chat went to automatic approval: its open permission asks go.
    void autoApproved();

private:
    ChatRef& m_chat;
    ChatAlert* m_modeError = nullptr;
    ChatAlert* m_effortError = nullptr;
    bool m_open = false;
    qreal m_barWidth = 0;
    bool m_settingMode = false;
    bool m_settingEffort = false;
};
