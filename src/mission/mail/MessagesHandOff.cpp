#include "mission/mail/MessagesHandOff.h"

#include "mission/MissionStore.h"
#include "mission/mail/MessagesAddress.h"
#include "platform/UrlOpener.h"

#include <QClipboard>
#include <QGuiApplication>

namespace MessagesHandOff {

void hand(const MessagesAddress& address, MissionStore& store)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (address.copyFirst) {
        clipboard->clear();
        clipboard->setText(address.text);
        store.setNotice(MessagesAddress::groupNotice());
        if (address.url)
            UrlOpener::shared().openUrl(*address.url);
        return;
    }
    if (address.url && UrlOpener::shared().openUrl(*address.url))
        return;
    clipboard->clear();
    clipboard->setText(address.text);
    store.setNotice(MessagesAddress::copiedNotice());
}

} // namespace MessagesHandOff
