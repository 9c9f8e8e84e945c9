#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

// The sidebar's search row: a magnifying glass, the field ("Search titles") and, while the field
// holds text, a button that empties it. Follows the look; the text is the sidebar's search text.
class SidebarSearchField : public QWidget
{
    Q_OBJECT
public:
    explicit SidebarSearchField(QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QToolButton* clearButton() const { return m_clear; }
    QString text() const;
    void setText(const QString& text);

Q_SIGNALS:
    // The user changed the text (typing, or the clear button).
    void textEdited(const QString& text);

private:
    void applyTheme();
    void updateClear();

    QLabel* m_glass = nullptr;
    QLineEdit* m_field = nullptr;
    QToolButton* m_clear = nullptr;
};
