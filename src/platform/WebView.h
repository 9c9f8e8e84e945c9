#pragma once

#include "platform/WebPageEngine.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class WebViewOwner;

// A web page inside the app, for content the app does not vouch for (a development server's
// pages, mail). Each view has its own off-the-record profile: nothing it loads is cached or kept
// on disk, and no cookie outlives it. The page never opens a window (a request for one is handed
// to the owner), never shows a dialog of its own (alerts, file choosers, permission requests get
// the negative answer), never hands an address to another program (a scheme the engine does not
// render goes nowhere), and has no channel to the app's objects. JavaScript is off until the owner
// turns it on. Every navigation can be vetted by the owner.
class WebView : public QWidget
{
    Q_OBJECT
public:
    using NavigationKind = WebPageEngine::NavigationKind;
    struct Navigation
    {
        QUrl url;
        // The user activated a link (rather than typing, reloading, a redirect or a script).
        bool linkClick = false;
        bool mainFrame = true;
        NavigationKind kind = NavigationKind::other;
    };
    // True lets the navigation go ahead.
    using NavigationPolicy = std::function<bool(const Navigation&)>;

    // Whether the engine can start in this process. As root it starts only with its sandbox turned
    // off (by the environment or the command line), and otherwise ends the whole process on the first
    // view made: check this before making one.
    // The engine is loaded when the first view is made (or this is asked); a copy of the app
    // without it shows no page.
    static bool canStart();
    static QString cannotStartDescription();
    static bool hasEngine();

    explicit WebView(QWidget* parent = nullptr);
    ~WebView() override;

    void setJavaScriptEnabled(bool enabled);
    bool isJavaScriptEnabled() const;
    // Asked about every navigation before it starts; without one every navigation is allowed.
    void setNavigationPolicy(NavigationPolicy policy);
    // A load that has not finished after this long is stopped and reported as failed; zero or
    // less: no limit. Timed with the shared Scheduler.
    void setLoadTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    // Loads the address afresh, never from anything cached.
    void load(const QUrl& url);
    void reloadFromOrigin();
    void setHtml(const QString& html, const QUrl& baseUrl = {});
    // Shows a document of any size (setHtml stops at 2 MB): it is served to the page under an
    // address of the app's own scheme (contentUrl()), new for every call, and nothing else is
    // served there.
    void setContent(const QByteArray& data, const QByteArray& mimeType = "text/html;charset=utf-8");
    QUrl contentUrl() const { return m_contentUrl; }
    // Refuses every request the page makes except for the document set with setContent and data:
    // addresses: no remote pictures, styles, frames, fonts or navigations.
    void setLocalOnly(bool localOnly);
    // Runs the app's own script in a world of its own beside the page's (it runs when the page's
    // scripts are off); its result is not awaited.
    void runScript(const QString& script);
    // Lets a clicked link to a scheme the engine does not render (mailto:, tel:…) reach the
    // navigation policy instead of going nowhere. The policy must refuse it and open it itself: the
    // view still hands nothing to the desktop past it.
    void letPolicyTakeOtherSchemes();
    void stop();

    // The page shown (or being loaded) and its title.
    QUrl url() const;
    QString title() const;
    // For tests that drive the page itself (clicking a link, reading the document).
    // None when the engine could not be loaded.
    QWebEnginePage* page() const;

    static QString timedOutDescription() { return QStringLiteral("The page took too long to answer."); }

Q_SIGNALS:
    void loadStarted();
    // The page arrived (an HTTP error page counts: its content is shown).
    void loadFinished();
    // The load failed; not sent for a load that was stopped or replaced by another one.
    void loadFailed(const QString& description);
    // The page asked for a new window (a link with a target, a script); none is opened.
    void newWindowRequested(const QUrl& url);
    // The page's laid-out size changed (its first layout at the view's width among them).
    void contentsSizeChanged();

private:
    friend class WebViewOwner;

    bool allows(const Navigation& navigation) const;
    void loadingChanged(WebPageEngine::LoadStatus status, bool httpError, const QString& errorString);
    void failWithoutEngine();
    void armTimeout();
    void disarmTimeout();

    std::unique_ptr<WebViewOwner> m_owner;
    std::unique_ptr<WebPageEngine> m_engine;
    NavigationPolicy m_policy;
    std::chrono::milliseconds m_timeout{0};
    quint64 m_timer = 0;
    bool m_timedOut = false;
    // A load asked for while the engine still winds down a load stopped for taking too long: it
    // would be cancelled with it, so it waits for the stop to settle.
    bool m_stopping = false;
    std::optional<QUrl> m_waitingLoad;
    QUrl m_contentUrl;
    quint64 m_contentSerial = 0;
};
