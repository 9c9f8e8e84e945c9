#pragma once

#include "platform/Badge.h"

#include <QList>

// Remembers every count the app set.
class FakeBadge final : public Badge
{
    Q_OBJECT
public:
    explicit FakeBadge(QObject* parent = nullptr) : Badge(parent) {}

    void setCount(int count) override
    {
        m_count = qMax(count, 0);
        m_history.append(m_count);
    }
    int count() const override { return m_count; }
    QList<int> history() const { return m_history; }

private:
    int m_count = 0;
    QList<int> m_history;
};
