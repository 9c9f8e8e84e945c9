#pragma once

#include <QObject>

#include <functional>

// The moment the app's first frame is on screen. Work the first frame does not show waits for it,
// not for a guessed delay: it starts once the first paint pass has been flushed to the window.
// Where nothing watches (tests, the other programs), nothing waits.
namespace FirstFrame {

// Watches the application for its first painted frame. Called once, after the application object.
void watch();
// Whether the first frame is on screen; also true when nothing watches.
bool isShown();
// Runs work once the first frame is on screen, at once when it already is. Work asked for earlier
// runs earlier; work whose context is gone by then, or that waits when the app quits, is dropped.
// Main thread only.
void whenShown(QObject* context, std::function<void()> work);
// Off the main thread only: returns once the first frame is on screen or the app is quitting.
void waitFor();

} // namespace FirstFrame
