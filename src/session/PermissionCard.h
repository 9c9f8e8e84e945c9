#pragma once

#include "core/PermissionRequest.h"

#include <QWidget>

class QPushButton;
class QScrollArea;

// One permission ask of the agent: "Wants to use <tool>", what it is about to do (as the home base
// wrote it, scrolling inside the card past 120 pt), and "Deny" and "Allow", which answer at once.
class PermissionCard : public QWidget
{
    Q_OBJECT
public:
    explicit PermissionCard(const PermissionRequest& request, QWidget* parent = nullptr);

    const PermissionRequest& request() const { return m_request; }
    QPushButton* denyButton() const { return m_deny; }
    QPushButton* allowButton() const { return m_allow; }
    QScrollArea* detailArea() const { return m_detail; }

    static QString titleText(const QString& tool) { return QStringLiteral("Wants to use ") + tool; }

Q_SIGNALS:
    void answered(const QString& requestId, bool allow);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyTheme();

    PermissionRequest m_request;
    QWidget* m_title = nullptr;
    QScrollArea* m_detail = nullptr;
    QPushButton* m_deny = nullptr;
    QPushButton* m_allow = nullptr;
};
