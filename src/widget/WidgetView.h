#pragma once

#include "widget/Look.h"
#include "widget/WidgetCanvas.h"
#include "widget/WidgetFamily.h"

#include <QDateTime>
#include <QRectF>

class QPainter;
struct Entry;

// The agents widget's view: draws an entry's layout (WidgetViewLayout) in the content rectangle of
// its family. now is the moment the rows' ages are counted from.
class WidgetView
{
public:
    WidgetView(const Entry& entry, WidgetFamily family, const Look& look)
        : m_entry(entry), m_family(family), m_look(look)
    {}

    WidgetPaint paint(QPainter& painter, const QRectF& content, const QDateTime& now) const;

private:
    const Entry& m_entry;
    WidgetFamily m_family;
    Look m_look;
};
