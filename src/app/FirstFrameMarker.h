#pragma once

// Tells a measuring program when the app's first frame is on screen: when the environment names a
// descriptor in DUNMERE_FIRST_FRAME_FD, the line "frame" is written to it once, right after the
// paint pass of the first window that paints has been flushed (FirstFrame), before any work that
// waits for that frame. bench_startup reads it, and writes the same line from a bare Qt app to
// compare.
namespace FirstFrameMarker {

// Tells the descriptor when the variable is set; does nothing otherwise. Called right after
// FirstFrame::watch(), before anything else waits for the frame.
void installFromEnvironment();

} // namespace FirstFrameMarker
