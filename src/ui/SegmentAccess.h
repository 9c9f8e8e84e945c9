#pragma once

class QAbstractButton;

// A segmented control drawn as a row of checkable buttons (the look, a mailbox) is one choice of
// several: a screen reader meets each segment as a radio button, checked when chosen, named after
// its text, and pressing it chooses it. Qt would expose each as a toggle button of its own.
namespace SegmentAccess {

void mark(QAbstractButton* segment);

} // namespace SegmentAccess
