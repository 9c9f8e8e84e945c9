#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// A plain page that names the screen it stands for: its title, centred, in the secondary text
// colour, with an optional text under it. Used where a screen is not available yet, and for the "not found"
// texts of the navigation stack. The title is shown as plain text.
class PlaceholderPage : public QWidget
{
    Q_OBJECT
public:
    explicit PlaceholderPage(const QString& title, QWidget* parent = nullptr);

    QString title() const;
    void setTitle(const QString& title);
    // Plain text under the title that the user can select and copy (the reason a screen is empty,
    // what was typed into a chat that has gone); none while empty.
    QString detail() const;
    void setDetail(const QString& text);
    QLabel* detailLabel() const { return m_detail; }

private:
    QLabel* m_label = nullptr;
    QLabel* m_detail = nullptr;
};
