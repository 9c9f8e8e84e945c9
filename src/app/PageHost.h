#pragma once

#include "main/ContentView.h"
#include "main/Route.h"

#include <QList>

class ShellBindings;
#include <QStackedWidget>

class ChatNaming;
class NewChatFlow;

// The main window's navigation stack on screen: the root (the chat list, or the Mission Control
// section chosen in the sidebar) under one page per route on the content's path, the last one
// shown. Maps each route and section to its screen; screens not built yet are a plain page with
// their title. A page lives as long as its route stays on the path, so a chat keeps its scroll
// position and a shell its connection while others are pushed and popped; when a route's chat or
// base goes away, the "not found" text takes its page's place, and the screen comes back with it.
class PageHost : public QStackedWidget
{
    Q_OBJECT
public:
    explicit PageHost(ContentView& view, QWidget* parent = nullptr);

    QWidget* root() const { return m_root; }
    // The page of each route on the path, in order.
    QList<QWidget*> pages() const;
    // The content's New chat flow, made by whoever needs it first (the sheets, a chat's shells).
    NewChatFlow& newChatFlow();

Q_SIGNALS:
    // The root or the pages changed: the page on top and its title may be others.
    void pagesChanged();

private:
    struct Page
    {
        Route route;
        ContentView::Destination::Kind kind;
        QWidget* widget = nullptr;
    };

    void rebuildRoot();
    void syncPages();
    void retitleChat(const QString& chatKey);
    QWidget* makeRoot();
    QWidget* makeMissionControl(const HomeBase& base);
    // The chat list: the root while no base serves Mission Control, and Mission Control's Agents
    // section otherwise.
    QWidget* makeSessionsSidebar(QWidget* parent);
    QWidget* makePage(const Route& route, const ContentView::Destination& destination);
    static void retitle(QWidget* page, const QString& title);

    ContentView& m_view;
    // Names chats for the chat list; outlives every list the root makes, so a naming that is under
    // way when the root changes still ends.
    ChatNaming* m_naming = nullptr;
    QWidget* m_root = nullptr;
    QList<Page> m_pages;
    // The section of a Mission Control that no shell sidebar drives.
    ShellBindings* m_ownSelection = nullptr;
};
