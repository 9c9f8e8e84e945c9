#pragma once

#include <QString>

enum class Screen;

// The app's deep links that the widgets open, as the text of the link. The app answers a screen
// link with that Mission Control section, a chat link with the chat, the new-chat link with a new
// chat.

// "tarnvales://screen/" and the screen's raw value.
QString screenLink(Screen screen);
// "tarnvales://chat/" and the chat key with everything but ASCII letters and digits percent-escaped
// (the "/" of a key too); the app decodes it once.
QString chatLink(const QString& chatKey);
// "tarnvales://new".
QString newChatLink();
