#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

// The search field of the connector screens: a magnifying glass, a one-line field with a
// placeholder, and a clear button while the field holds text. The text belongs to the screen that
// shows the field: it sets it with setQuery and hears every edit through queryChanged.
class ConnectorSearchField : public QWidget
{
    Q_OBJECT
public:
    ConnectorSearchField(const QString& prompt, QWidget* parent = nullptr);

    QString query() const;
    // Shows query without announcing it (the owner already has it).
    void setQuery(const QString& query);
    QString prompt() const;

    QLineEdit* editor() const { return m_edit; }
    QToolButton* clearButton() const { return m_clear; }

Q_SIGNALS:
    // The user changed the text (typing or the clear button).
    void queryChanged(const QString& query);

private:
    void applyTheme();
    void updateClear();

    QLabel* m_glass;
    QLineEdit* m_edit;
    QToolButton* m_clear;
};
