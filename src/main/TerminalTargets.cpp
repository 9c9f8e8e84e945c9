#include "main/TerminalTargets.h"

#include <QWidget>

void TerminalTargets::setTargets(const QList<TerminalTarget>& targets)
{
    // Told even when the ids and names stay: each target's send may now reach another terminal,
    // and whoever copied the list must take the new one.
    m_targets = targets;
    Q_EMIT changed();
}

TerminalTargets& TerminalTargets::of(const QWidget* widget)
{
    if (widget) {
        if (auto* held = widget->window()->findChild<TerminalTargets*>(QString(), Qt::FindDirectChildrenOnly))
            return *held;
    }
    static TerminalTargets* const none = new TerminalTargets;
    return *none;
}
