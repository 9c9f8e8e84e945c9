#pragma once

#include "core/ThemeMode.h"

#include <QAbstractButton>
#include <QWidget>

#include <optional>

class ChatControlsModel;
class ModelMenuModel;
class QHBoxLayout;
class QMenu;
class StripButton;

// Draws the chat controls strip in a capsule: closed, only the dot of the chat's stream state;
// open, also the approval mode, the effort (for models that take one) and the model. Renders its
// models and forwards the presses.
class ChatControlsStrip : public QWidget
{
    Q_OBJECT
public:
    ChatControlsStrip(ChatControlsModel& controls, ModelMenuModel& models, QWidget* parent = nullptr);

    StripButton* modeButton() const { return m_mode; }
    StripButton* effortButton() const { return m_effort; }
    StripButton* modelButton() const { return m_model; }
    QAbstractButton* toggleButton() const { return m_toggle; }
    QMenu* effortMenu() const { return m_effortMenu; }
    QMenu* modelMenu() const { return m_modelMenu; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void rebuildEffortMenu();
    void rebuildModelMenu();

    ChatControlsModel& m_controls;
    ModelMenuModel& m_models;
    QHBoxLayout* m_layout = nullptr;
    StripButton* m_mode = nullptr;
    StripButton* m_effort = nullptr;
    StripButton* m_model = nullptr;
    QAbstractButton* m_toggle = nullptr;
    QMenu* m_effortMenu = nullptr;
    QMenu* m_modelMenu = nullptr;

    // What the capsule was last drawn and measured for.
    struct Capsule
    {
        bool open = false;
        std::optional<qreal> maxWidth;
        ThemeMode theme{};

        bool operator==(const Capsule&) const = default;
    };
    std::optional<Capsule> m_capsule;
};
