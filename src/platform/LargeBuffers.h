#pragma once

#include <cstddef>

// Tells the allocator that the process now works with buffers of many megabytes that come and go
// (a reply streaming past a few hundred thousand characters, each frame of it read, decoded and
// cleaned whole), and keeps room for a buffer of `largest` bytes at the top of the main heap, its
// pages touched on a spare thread, so that the window's thread, which takes its buffers from that
// heap, finds them ready rather than touching each page for the first time in the middle of a
// frame. Call it on the window's thread as such work goes on, once a frame, with about the largest
// buffer a frame asks for at once.
void keepHeapReady(std::size_t largest);
