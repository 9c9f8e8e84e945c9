#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// A plain page that names the screen it stands for: its title, centred, in the secondary text
// colour. Used where a screen is not available yet, and for the "not found" texts of the
// navigation stack. The title is shown as plain text.
class PlaceholderPage : public QWidget
{
    Q_OBJECT
public:
    explicit PlaceholderPage(const QString& title, QWidget* parent = nullptr);

    QString title() const;
    void setTitle(const QString& title);

private:
    QLabel* m_label = nullptr;
};
