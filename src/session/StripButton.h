#pragma once

#include <QAbstractButton>
#include <QColor>

class QMenu;

// A control of the chat controls strip: its word upper-cased in the 11 pt theme type with 1 pt
// letter spacing, left-aligned in a width measured by the strip's rule and capped. With a menu,
// a click opens the menu under it.
class StripButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit StripButton(QWidget* parent = nullptr);

    // The word (shown upper-cased), the colour it is drawn in and the cap of its width.
    void setLabel(const QString& word, const QColor& colour, qreal cap);
    QString label() const { return m_word.toUpper(); }
    qreal labelWidth() const { return m_width; }
    void setMenu(QMenu* menu);
    QMenu* menu() const { return m_menu; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void openMenu();

    QString m_word;
    QColor m_colour;
    qreal m_width = 0;
    QMenu* m_menu = nullptr;
};
