#pragma once

#include "app/ContentViewWidget.h"
#include "app/MacCommands.h"
#include "app/MacRootModel.h"
#include "app/MacRootView.h"
#include "app/MainWindow.h"
#include "core/HomeBase.h"
#include "core/HomeBaseStore.h"
#include "core/Session.h"
#include "main/ContentView.h"
#include "session/SessionDetailView.h"
#include "support/BaseListEnvironment.h"
#include "support/FakeHomeBase.h"

#include <QCoreApplication>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

// Pairs a fake home base on this machine's loopback as the other machine "Studio", as a user's
// pasted pairing link stores it.
inline void pairStudio(quint16 port)
{
    HomeBase studio;
    studio.id = QStringLiteral("studio");
    studio.name = QStringLiteral("Studio");
    studio.host = QStringLiteral("127.0.0.1");
    studio.port = QString::number(port);
    HomeBaseStore::saveOtherMachines({studio});
}

// The real main window against a fake home base paired as "Studio", on the Agents screen (no base
// offers Mission Control there), as the running app shows it.
class StudioWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MacCommands::shared().setSectionLabels({});
        pairStudio(m_server.port());
        m_window = std::make_unique<MainWindow>(MacCommands::shared(), nullptr);
        m_window->resize(MainWindow::kDefaultWidth, MainWindow::kDefaultHeight);
        m_window->show();
        QCoreApplication::processEvents();
        m_root = m_window->findChild<MacRootView*>();
        ASSERT_TRUE(m_root);
        view().model().reloadBases();
        m_root->model().select(MissionSection::agents);
    }

    // The window goes first, before anything a test installed for it (a dialog facade) does.
    void TearDown() override
    {
        m_window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    ContentView& view() const { return m_root->content(); }
    ContentViewWidget& content() const { return *m_root->contentWidget(); }

    SessionDetailView* openChat(const Session& chat)
    {
        view().model().setSessions({chat});
        view().navigation().setPath({Route::chat(chat.chatKey())});
        QCoreApplication::processEvents();
        return qobject_cast<SessionDetailView*>(content().currentPage());
    }

    BaseListEnvironment m_env;
    FakeHomeBase m_server;
    std::unique_ptr<MainWindow> m_window;
    MacRootView* m_root = nullptr;
};
