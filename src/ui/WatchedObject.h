#pragma once

#include <QObject>

// For an event filter set on the whole application: whether the object an event is for is a
// widget. Such a filter sees every object of the process, the browser engine's own included, and
// the engine builds its classes without the type information that the sanitizers' check of a
// member call reads; so that one check is left out of this one call, and the filter casts only
// what it then knows to be a widget.
[[gnu::no_sanitize("vptr")]] inline bool isWidget(const QObject* watched)
{
    return watched->isWidgetType();
}
