#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

class QWebEnginePage;
class QWidget;

// The web engine behind WebView. It lives in a module of its own (dunmere_web), loaded when the
// first page is made: linked into the app, the engine would set up its graphics and load its
// libraries on every start, though most sessions never show a page. The module holds nothing of
// the app's own code; WebView keeps the policy, the timeout and the signals.
class WebPageEngine
{
public:
    // How a navigation came about.
    enum class NavigationKind
    {
        // Asked for by the app (load, setHtml, setContent).
        typed,
        linkClick,
        formSubmit,
        backForward,
        reload,
        // A server's or a page's redirect (a meta refresh among them).
        redirect,
        other,
    };

    enum class LoadStatus
    {
        started,
        succeeded,
        failed,
        stopped,
    };

    // What the engine asks of and tells its view.
    class Owner
    {
    public:
        virtual bool allowsNavigation(const QUrl& url, NavigationKind kind, bool mainFrame) = 0;
        // httpError: the load ended on an HTTP error page (its content shows).
        virtual void loadingChanged(LoadStatus status, bool httpError, const QString& errorString) = 0;
        virtual void newWindowRequested(const QUrl& url) = 0;
        virtual void contentsSizeChanged() = 0;

    protected:
        ~Owner() = default;
    };

    virtual ~WebPageEngine() = default;

    virtual QWebEnginePage* page() const = 0;
    virtual void setJavaScriptEnabled(bool enabled) = 0;
    virtual bool isJavaScriptEnabled() const = 0;
    virtual bool isLoading() const = 0;
    virtual void load(const QUrl& url) = 0;
    virtual void reloadFromOrigin() = 0;
    virtual void setHtml(const QString& html, const QUrl& baseUrl) = 0;
    virtual void stop() = 0;
    virtual QUrl url() const = 0;
    virtual QString title() const = 0;
    // Serves data at url (of kContentScheme) to the page, and nothing else there, then loads it.
    virtual void setContent(const QByteArray& data, const QByteArray& mimeType, const QUrl& url) = 0;
    // Refuses every request but those of kContentScheme and data: addresses.
    virtual void setLocalOnly(bool localOnly) = 0;
    // Runs the app's own script in a world of its own beside the page's.
    virtual void runScript(const QString& script) = 0;
    // Lets clicked links to schemes the engine does not render reach allowsNavigation.
    virtual void letPolicyTakeOtherSchemes() = 0;
};

// The app's own scheme, for documents handed over with setContent; registered with the engine by
// the module before its first page.
inline constexpr char kContentScheme[] = "dunmere-content";

// The module's one entry point: the engine of a view whose page fills parent (its only child).
// Must be called on the main thread, after the application object exists.
extern "C" using MakeWebPageEngine = WebPageEngine * (*)(QWidget * parent, WebPageEngine::Owner* owner);
inline constexpr char kMakeWebPageEngine[] = "dunmere_make_web_page_engine";
