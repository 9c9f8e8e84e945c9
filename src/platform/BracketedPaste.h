#pragma once

#include <QString>

// Text the app types into a remote shell for the user (a command left for a new shell, a paste).
// It arrives as pasted text, so the shell shows it at the prompt instead of running it, and it is
// cleaned first so that nothing inside can end the paste early or send a control key of its own.
namespace BracketedPaste {

// The text without ESC and without any other C0 or C1 control character, except tab and line feed.
QString clean(const QString& text);

// The cleaned text between ESC [200~ and ESC [201~.
QString wrap(const QString& text);

} // namespace BracketedPaste
