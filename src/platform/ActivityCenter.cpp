/*
 * Remembers the latest activity, while a continuation request goes straight to the signal's
 * receivers without touching it.
 */
#include "platform/ActivityCenter.h"

ActivityCenter::ActivityCenter(QObject* parent) : QObject(parent) {}

void ActivityCenter::becomeCurrent(const UserActivity& activity)
{
    m_current = activity;
}

void ActivityCenter::resignCurrent(const QString& type)
{
    if (!m_current || (!type.isEmpty() && m_current->type != type))
        return;
    m_current.reset();
}

void ActivityCenter::continueActivity(const UserActivity& activity)
{
    Q_EMIT continuationRequested(activity);
}

ActivityCenter& ActivityCenter::shared()
{
    // Never deleted, so the reference stays valid until the process ends.
    static auto* center = new ActivityCenter;
    return *center;
}
