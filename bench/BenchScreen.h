#pragma once

// The chat screen as the running app shows it, for the benchmarks that measure what a user feels:
// the real main window, offscreen, in a temporary home, with a chat of a fake home base on loopback.

#include "app/ContentViewWidget.h"
#include "app/MacCommands.h"
#include "app/MacRootView.h"
#include "app/MainWindow.h"
#include "core/HomeBaseStore.h"
#include "main/ContentView.h"
#include "session/ChatRef.h"
#include "session/SessionDetailModel.h"
#include "session/SessionDetailView.h"
#include "platform/MemoryKeychainBackend.h"
#include "support/FakeServiceManager.h"
#include "support/FakeWidgetCenter.h"
#include "support/TempHome.h"
#include "support/FakeHomeBase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <chrono>
#include <memory>

namespace bench {

// The resident memory of this process, in megabytes.
inline double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// Turns the event loop until done() holds, at most timeout.
template <typename Done>
bool spinUntil(Done&& done, std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeout.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// A temporary home with an in-memory keychain and recording widget and service layers, as the
// tests stand on, but on the real clock: the work the app times itself (activity writes, history
// saves) runs when it would for a user, inside the frames measured, not when a test moves a clock.
struct RealClockEnvironment
{
    RealClockEnvironment()
    {
        KeychainBackend::setShared(&keychain);
        WidgetCenter::setShared(&widgets);
        ServiceManager::setShared(&services);
        HomeBaseStore::invalidate();
    }
    ~RealClockEnvironment()
    {
        HomeBaseStore::invalidate();
        KeychainBackend::setShared(nullptr);
        WidgetCenter::setShared(nullptr);
        ServiceManager::setShared(nullptr);
    }
    RealClockEnvironment(const RealClockEnvironment&) = delete;
    RealClockEnvironment& operator=(const RealClockEnvironment&) = delete;

    TempHome home;
    MemoryKeychainBackend keychain;
    FakeWidgetCenter widgets;
    FakeServiceManager services;
};

class BenchScreen
{
public:
    BenchScreen()
    {
        MacCommands::shared().setSectionLabels({});
        HomeBase studio;
        studio.id = QStringLiteral("studio");
        studio.name = QStringLiteral("Studio");
        studio.host = QStringLiteral("127.0.0.1");
        studio.port = QString::number(server.port());
        HomeBaseStore::saveOtherMachines({studio});
        window = std::make_unique<MainWindow>(MacCommands::shared(), nullptr);
        window->resize(MainWindow::kDefaultWidth, MainWindow::kDefaultHeight);
        window->show();
        QCoreApplication::processEvents();
        root = window->findChild<MacRootView*>();
        root->content().model().reloadBases();
    }

    static Session chat(const QString& id)
    {
        Session s;
        s.baseId = QStringLiteral("studio");
        s.remoteId = id;
        s.title = QStringLiteral("Bench");
        s.connectionState = ConnectionState::connected;
        return s;
    }

    // Opens the chat's screen, its messages set as it opens.
    SessionDetailView* open(const QString& id, const QList<StreamMessage>& messages = {})
    {
        const Session s = chat(id);
        root->content().model().setSessions({s});
        root->content().navigation().setPath({Route::chat(s.chatKey())});
        auto* screen = qobject_cast<SessionDetailView*>(root->contentWidget()->currentPage());
        if (screen && !messages.isEmpty())
            screen->model().chat().update([&](Session& c) { c.messages = messages; });
        return screen;
    }

    void close()
    {
        root->content().navigation().setPath({});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    RealClockEnvironment env;
    FakeHomeBase server;
    std::unique_ptr<MainWindow> window;
    MacRootView* root = nullptr;
};

} // namespace bench
