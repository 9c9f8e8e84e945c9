#pragma once

#include <QAbstractButton>
#include <QString>

class QVariantAnimation;

// The header of a group that folds: its title in block lettering at 12 points, then a chevron that
// points down while the group is open and right while it is closed, turning over 0.2 s. The whole
// row takes the click, gaps included. For a screen reader it is one button named by the title,
// with the value "Expanded" or "Collapsed"; pressing it does what a click does.
class FoldHeader : public QAbstractButton
{
    Q_OBJECT
public:
    FoldHeader(const QString& title, bool open, QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    bool isOpen() const { return m_open; }
    // Turns the chevron to the state, over the animation or at once.
    void setOpen(bool open, bool animated = true);
    // "Expanded" or "Collapsed".
    QString stateText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int kAnimationMs = 200;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    bool m_open;
    qreal m_angle;
    QVariantAnimation* m_turn = nullptr;
};
