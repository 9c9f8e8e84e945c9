#pragma once

struct MessagesAddress;
class MissionStore;

// Hands a text reply to Messages: opens its address with the desktop's handler. A group without
// members gets the text on the clipboard first ("Draft copied. Paste it in the group chat."). When
// the address is not valid or nothing opens it (usual on a desktop without Messages), the text goes
// on the clipboard instead and the store's notice says "Couldn't open Messages. Draft copied.", so
// the edited reply is never lost.
namespace MessagesHandOff {

void hand(const MessagesAddress& address, MissionStore& store);

} // namespace MessagesHandOff
