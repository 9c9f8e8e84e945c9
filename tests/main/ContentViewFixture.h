#pragma once

#include "core/HomeBase.h"
#include "main/ContentView.h"
#include "main/ShellBindings.h"
#include "platform/WidgetCenter.h"
#include "support/FakeHomeBase.h"
#include "support/FakeWidgetCenter.h"
#include "support/ManualScheduler.h"
#include "support/TempHome.h"

#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

// A window's content in a fresh home, with a manual clock and the widget centre as a fake, over
// the bases of m_bases (read anew whenever the model reloads them); m_server stands for a home base
// on loopback. The view a test makes in m_view goes before the fakes do.
class ContentViewFixture : public ::testing::Test
{
protected:
    void SetUp() override { WidgetCenter::setShared(&m_widgets); }
    void TearDown() override
    {
        m_view.reset();
        WidgetCenter::setShared(nullptr);
    }

    // A base on loopback named after its id in capitals.
    static HomeBase baseAt(const QString& id, const QString& port = QStringLiteral("1"),
                           const QString& token = {})
    {
        HomeBase b;
        b.id = id;
        b.name = id.toUpper();
        b.host = QStringLiteral("127.0.0.1");
        b.port = port;
        b.token = token;
        return b;
    }
    static HomeBase baseAt(const QString& id, quint16 port, const QString& token = {})
    {
        return baseAt(id, QString::number(port), token);
    }

    std::unique_ptr<ContentView> makeView(ShellBindings* shell = nullptr)
    {
        return std::make_unique<ContentView>(shell, [this] { return m_bases; });
    }

    TempHome m_home;
    ScopedManualScheduler m_clock;
    FakeWidgetCenter m_widgets;
    FakeHomeBase m_server;
    QList<HomeBase> m_bases;
    std::unique_ptr<ContentView> m_view;
};
