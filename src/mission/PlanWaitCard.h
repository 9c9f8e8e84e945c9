#pragma once

#include <QWidget>

class PlanConfirmation;
class QLabel;
class QPushButton;

// The small card over the screen while the Mac works out a plan for a chip: a spinner, what it is
// reading, and Cancel.
class PlanWaitCard : public QWidget
{
    Q_OBJECT
public:
    explicit PlanWaitCard(PlanConfirmation& plans, QWidget* parent = nullptr);

    QString text() const;
    QPushButton* cancelButton() const { return m_cancel; }
    void restyle();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PlanConfirmation& m_plans;
    QLabel* m_text = nullptr;
    QPushButton* m_cancel = nullptr;
};
