#pragma once

#include "mission/MissionJob.h"

#include <QWidget>

#include <functional>

class BusySpinner;
class QLabel;
class QPushButton;

// The job toast: a spinner while the job runs, its one line, and CANCEL (billed) or UNDO while it
// waits and can be undone. A click anywhere else dismisses it. Renders the job it is given.
class JobToastView : public QWidget
{
    Q_OBJECT
public:
    JobToastView(std::function<void(const MissionJob&)> onUndo, std::function<void()> onDismiss,
                 QWidget* parent = nullptr);

    void setJob(const MissionJob& job);
    const MissionJob& job() const { return m_job; }
    QString text() const;
    QPushButton* undoButton() const { return m_undo; }
    bool spinning() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void restyle();

    std::function<void(const MissionJob&)> m_onUndo;
    std::function<void()> m_onDismiss;
    MissionJob m_job;
    BusySpinner* m_spinner = nullptr;
    QLabel* m_line = nullptr;
    QPushButton* m_undo = nullptr;
};
