#pragma once

#include "QtPrinters.h"
#include "core/HomeBase.h"
#include "core/PhoneAgent.h"
#include "core/Session.h"
#include "main/ContentModel.h"
#include "main/ContentView.h"
#include "support/FakeHomeBase.h"
#include "support/FakeWidgetCenter.h"
#include "support/ManualScheduler.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

// A phone agent that records what the chat screen hands it and can play the agent's part.
class RecordingAgent : public PhoneAgent
{
public:
    void send(const QString& text, const QList<QString>& images) override { sent.append({text, images}); }
    void cancel() override { ++cancels; }
    void answer(const QString& requestId, bool allow) override { answers.append({requestId, allow}); }
    QList<PermissionRequest> openCards() const override { return cards; }
    bool turnRunning() const override { return running; }
    void say(const StreamEvent& event) { emitEvent(event); }

    QList<QPair<QString, QList<QString>>> sent;
    int cancels = 0;
    QList<QPair<QString, bool>> answers;
    QList<PermissionRequest> cards;
    bool running = false;
};

// What every test of the chat screen stands on: a temporary home, the manual clock, a fake home
// base listed as "studio", and the main window's content over that one base.
class ChatScreenFixture
{
public:
    ChatScreenFixture()
    {
        WidgetCenter::setShared(&widgets);
        base.id = QStringLiteral("studio");
        base.name = QStringLiteral("Studio");
        base.host = QStringLiteral("127.0.0.1");
        base.port = QString::number(server.port());
        base.token = QStringLiteral("tok");
        view = std::make_unique<ContentView>(nullptr, [this] { return bases; });
        bases = {base};
        view->model().reloadBases();
    }
    ~ChatScreenFixture()
    {
        view.reset();
        PhoneAgentRegistry::reset();
        WidgetCenter::setShared(nullptr);
    }

    static Session chat(const QString& baseId, const QString& remoteId,
                        const QString& title = QStringLiteral("Chat"))
    {
        Session s;
        s.baseId = baseId;
        s.remoteId = remoteId;
        s.title = title;
        return s;
    }
    static StreamMessage message(MessageRole role, const QString& text)
    {
        return StreamMessage::make(role, text);
    }

    void list(const QList<Session>& chats) { view->model().setSessions(chats); }
    Session listed(const QString& key) const { return *view->model().session(key); }
    ContentModel& content() const { return view->model(); }

    // The JSON body of the last request to path.
    QJsonObject lastBody(const QByteArray& path) const
    {
        const QList<FakeRequest> sent = server.requests(path);
        return sent.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(sent.last().body).object();
    }

    TempHome home;
    ScopedManualScheduler clock;
    FakeWidgetCenter widgets;
    FakeHomeBase server;
    HomeBase base;
    QList<HomeBase> bases;
    std::unique_ptr<ContentView> view;
};
