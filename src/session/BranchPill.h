#pragma once

#include <QAbstractButton>

class BranchMenuModel;

// The branch control of the chat's title row: "⎇" (a spinner while a branch request runs) and the
// branch's name without its "tv/" prefix, cut in the middle when too long; rounded and filled in
// the pro look, outlined square in dos. Off while a request runs.
class BranchPill : public QAbstractButton
{
    Q_OBJECT
public:
    explicit BranchPill(BranchMenuModel& model, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    BranchMenuModel& m_model;
    quint64 m_spin = 0;
};
