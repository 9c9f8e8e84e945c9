#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

// An indeterminate progress indicator: an arc turning while the spinner is shown, in its colour
// (the theme's foreground unless set).
class BusySpinner : public QWidget
{
    Q_OBJECT
public:
    explicit BusySpinner(int diameter = 16, QWidget* parent = nullptr);

    void setColor(const QColor& color);
    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_diameter;
    int m_angle = 0;
    QColor m_color;
    QTimer* m_timer = nullptr;
};
