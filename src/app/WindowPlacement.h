#pragma once

class QWidget;

// Moves a new top-level window so that it stands centred over asker, the window the user was
// looking at, rather than wherever the desktop first puts a new window; kept inside asker's
// screen. Measures window at its size hint, so call it once its content is filled. Nothing
// happens without an asker.
void centreOver(QWidget* window, const QWidget* asker);
