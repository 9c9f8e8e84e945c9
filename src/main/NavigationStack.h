#pragma once

#include "main/Route.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// The main window's navigation stack: the routes pushed over the root screen, last on top. Views
// push and pop; links and flows replace it whole. Only a change is announced. Main thread.
class NavigationStack : public QObject
{
    Q_OBJECT
public:
    explicit NavigationStack(QObject* parent = nullptr);

    const QList<Route>& path() const { return m_path; }
    void setPath(const QList<Route>& path);
    void push(const Route& route);
    void pop();
    // Whether any route on the path is a chat (shells do not count).
    bool chatOnPath() const;
    // The chat on screen: the key of the last route when it is a chat.
    std::optional<QString> chatOnScreen() const;

Q_SIGNALS:
    void pathChanged();
    // Sent after pathChanged when a chat came onto the path or the last one left it.
    void chatOnPathChanged(bool chatOnPath);

private:
    QList<Route> m_path;
};
