#include "platform/NetworkWire.h"

#include "platform/ModuleLoader.h"
#include "platform/PendingWork.h"

namespace {

// The work waiting for the hold to end; main thread only.
struct Hold
{
    bool held = false;
    PendingWork waiting;
};

Hold& hold()
{
    static Hold instance;
    return instance;
}

} // namespace

NetworkWire* NetworkWire::loaded()
{
    // Made once, whichever thread asks first; never deleted: the module stays loaded for the life
    // of the process.
    static NetworkWire* const wire =
        makeFromModule<MakeNetworkWire>(DUNMERE_MODULE_NAME, DUNMERE_MODULE_BUILT, kMakeNetworkWire);
    return wire;
}

NetError NetworkWire::missing()
{
    return NetError::make(NetError::Code::unknown, QStringLiteral("The network module could not be loaded."));
}

NetError WireFailure::toError(bool tls) const
{
    const bool explained = code == NetError::Code::unknown || (tls && code == NetError::Code::secureConnectionFailed);
    return explained && !detail.isEmpty() ? NetError::make(code, detail) : NetError::make(code);
}

void NetworkWire::holdUntil(const std::function<void(std::function<void()> release)>& until)
{
    if (hold().held)
        return;
    hold().held = true;
    until([] {
        if (!hold().held)
            return;
        hold().held = false;
        loaded();
        hold().waiting.take().run();
    });
}

void NetworkWire::whenReady(QObject* context, std::function<void()> work)
{
    if (hold().held)
        hold().waiting.add(context, std::move(work));
    else
        work();
}
