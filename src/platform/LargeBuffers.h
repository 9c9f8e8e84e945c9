#pragma once

// Tells the allocator that the process now works with buffers of many megabytes that come and go
// (a reply streaming past a few hundred thousand characters, each frame of it read, decoded and
// cleaned whole). Call it as such work starts; the first call counts, the later ones cost nothing.
void expectLargeBuffers();
