#pragma once

#include "main/TerminalTarget.h"

#include <QList>
#include <QObject>

class QWidget;

// The terminals that code blocks can send to, handed down a window's view tree: the main window
// holds one list, its content sets it, and the chat screens and code blocks inside read it. Empty
// by default.
class TerminalTargets : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    QList<TerminalTarget> targets() const { return m_targets; }
    void setTargets(const QList<TerminalTarget>& targets);

    // The list of the window that holds widget; an empty list that never changes when that window
    // holds none.
    static TerminalTargets& of(const QWidget* widget);

Q_SIGNALS:
    void changed();

private:
    QList<TerminalTarget> m_targets;
};
