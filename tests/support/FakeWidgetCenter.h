#pragma once

#include "platform/WidgetCenter.h"

#include <QStringList>

// Remembers every reload: "*" stands for all widgets, anything else is a kind.
class FakeWidgetCenter final : public WidgetCenter
{
    Q_OBJECT
public:
    explicit FakeWidgetCenter(QObject* parent = nullptr) : WidgetCenter(parent) {}

    void reloadAllTimelines() override { m_reloads.append(QStringLiteral("*")); }
    void reloadTimelines(const QString& kind) override { m_reloads.append(kind); }

    QStringList reloads() const { return m_reloads; }
    void clear() { m_reloads.clear(); }

private:
    QStringList m_reloads;
};
