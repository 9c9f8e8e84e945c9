#pragma once

#include <QSizeF>
#include <QWidget>

#include <optional>

// The root of the main window: every child fills its whole area, children lie on top of each
// other, and the root never reports less than its minimums, so the window cannot be made smaller.
// The children's own sizes play no part.
class MacWindowRoot : public QWidget
{
    Q_OBJECT
public:
    MacWindowRoot(qreal minWidth, qreal minHeight, QWidget* parent = nullptr);

    qreal minWidth() const { return m_minWidth; }
    qreal minHeight() const { return m_minHeight; }

    // Takes child over and lays it over the whole root.
    void addChild(QWidget* child);

    // Each axis on its own: the offered length (or the minimum when none is offered), never less
    // than the minimum.
    static QSizeF sizeThatFits(std::optional<qreal> proposedWidth, std::optional<qreal> proposedHeight,
                               qreal minWidth, qreal minHeight);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    void placeChildren();

    qreal m_minWidth;
    qreal m_minHeight;
};
