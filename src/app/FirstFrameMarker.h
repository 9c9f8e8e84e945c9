#pragma once

// Tells a measuring program when the app's first frame is on screen, and when the chats of a home
// base first are: when the environment names a descriptor in DUNMERE_FIRST_FRAME_FD, the line
// "frame" is written to it once, right after the paint pass of the first window that paints has
// been flushed (FirstFrame), before any work that waits for that frame; and the line "chats" once,
// right after the paint pass in which the chat list first shows chats of a base that answered. The
// descriptor is closed after "chats" (or left to the app's end). bench_startup reads "frame", and
// its floors write the same line from bare Qt apps to compare; bench_launch reads both.
namespace FirstFrameMarker {

// Tells the descriptor when the variable is set; does nothing otherwise. Called right after
// FirstFrame::watch(), before anything else waits for the frame and before any window is made.
void installFromEnvironment();

} // namespace FirstFrameMarker
