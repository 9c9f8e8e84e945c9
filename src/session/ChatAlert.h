#pragma once

#include <QObject>
#include <QString>

#include <optional>

// One failure text of the chat screen: while a text is present the screen shows an alert with this
// slot's title, the text as its message and one "OK" button; closing the alert clears the text. A
// later failure replaces an earlier text.
class ChatAlert : public QObject
{
    Q_OBJECT
public:
    explicit ChatAlert(const QString& title, QObject* parent = nullptr) : QObject(parent), m_title(title) {}

    QString title() const { return m_title; }
    std::optional<QString> text() const { return m_text; }
    void set(const QString& text);
    // What closing the alert does.
    void clear();

Q_SIGNALS:
    void changed();

private:
    QString m_title;
    std::optional<QString> m_text;
};
