/*
 * Builds the per-user socket name, encodes reload requests as newline-ended lines, and hands out
 * one centre for the process unless an override is installed.
 */
#include "platform/WidgetCenter.h"

#include "platform/LocalWidgetCenter.h"

#include <unistd.h>

namespace {
WidgetCenter* g_widgetOverride = nullptr;
}

WidgetCenter::WidgetCenter(QObject* parent) : QObject(parent) {}

WidgetCenter::~WidgetCenter() = default;

QString WidgetCenter::serverName()
{
    return QStringLiteral("tarnvales-widget-") + QString::number(::getuid());
}

std::optional<QByteArray> WidgetCenter::encodeReload(const std::optional<QString>& kind)
{
    if (!kind)
        return QByteArrayLiteral("all\n");
    if (kind->isEmpty())
        return std::nullopt;
    // A newline counts as a control character: let through, the kind "a\nall" would reach the
    // line-based receiver as two messages, the second reloading everything.
    for (QChar c : *kind) {
        if (c.category() == QChar::Other_Control)
            return std::nullopt;
    }
    return QByteArrayLiteral("kind ") + kind->toUtf8() + '\n';
}

WidgetCenter& WidgetCenter::shared()
{
    if (g_widgetOverride)
        return *g_widgetOverride;
    static auto* local = new LocalWidgetCenter;
    return *local;
}

void WidgetCenter::setShared(WidgetCenter* center)
{
    g_widgetOverride = center;
}
