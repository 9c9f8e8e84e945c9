/*
 * Shows web pages through an engine from a separately loaded module, and adds a navigation policy,
 * a load timeout and signals. Calls go down through m_engine; the engine's reports come back
 * through WebViewOwner. Without an engine, load, setHtml and setContent end in loadFailed, while
 * the other calls do nothing or give an empty answer. After a timeout, m_stopping and
 * m_waitingLoad hold back a new load until the engine reports that the old one has ended.
 */
#include "platform/WebView.h"

#include "platform/AnswerLater.h"
#include "platform/ModuleLoader.h"
#include "platform/Scheduler.h"

#include <QCoreApplication>

#include <unistd.h>

namespace {

MakeWebPageEngine engineMaker()
{
    // Runs once per process and keeps the result, null included: after a failed load, later views
    // don't try again.
    static const MakeWebPageEngine make = [] {
        // Windows made from here on share their OpenGL contexts with the engine's (Qt warns once
        // that this is set late; set early, it would load OpenGL on every start).
        if (!QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts))
            QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        return loadModuleFunction<MakeWebPageEngine>(DUNMERE_MODULE_NAME, DUNMERE_MODULE_BUILT,
                                                     kMakeWebPageEngine);
    }();
    return make;
}

} // namespace

// The engine's reports, handed to the view.
class WebViewOwner final : public WebPageEngine::Owner
{
public:
    explicit WebViewOwner(WebView& view) : m_view(view) {}

    bool allowsNavigation(const QUrl& url, WebPageEngine::NavigationKind kind, bool mainFrame) override
    {
        return m_view.allows({url, kind == WebPageEngine::NavigationKind::linkClick, mainFrame, kind});
    }
    void contentsSizeChanged() override { Q_EMIT m_view.contentsSizeChanged(); }
    void loadingChanged(WebPageEngine::LoadStatus status, bool httpError, const QString& errorString) override
    {
        m_view.loadingChanged(status, httpError, errorString);
    }
    void newWindowRequested(const QUrl& url) override { Q_EMIT m_view.newWindowRequested(url); }

private:
    WebView& m_view;
};

bool WebView::canStart()
{
    if (!hasEngine())
        return false;
    if (::geteuid() != 0)
        return true;
    // Being set is enough, whatever the value. Below, the flag may stand anywhere in the
    // variable's text, but must be a whole argument on the command line.
    if (qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        return true;
    const QLatin1StringView noSandbox("--no-sandbox");
    return qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(noSandbox) ||
           QCoreApplication::arguments().contains(noSandbox);
}

QString WebView::cannotStartDescription()
{
    if (!hasEngine())
        return QStringLiteral("Pages can't be shown: this copy of the app has no web engine.");
    // The user id isn't checked here, so this text fits only after canStart has returned false.
    return QStringLiteral(
        "Pages can't be shown while the app runs as root: the web engine's sandbox does not "
        "run as root. Run Dunmere as your own user.");
}

WebView::WebView(QWidget* parent) : QWidget(parent), m_owner(std::make_unique<WebViewOwner>(*this))
{
    if (const MakeWebPageEngine make = engineMaker())
        m_engine.reset(make(this, m_owner.get()));
}

WebView::~WebView()
{
    // The engine holds a bare pointer to m_owner and its widgets are children of this view, so it
    // goes first, while both still exist.
    disarmTimeout();
    m_engine.reset();
}

bool WebView::hasEngine()
{
    return engineMaker() != nullptr;
}

QWebEnginePage* WebView::page() const
{
    return m_engine ? m_engine->page() : nullptr;
}

void WebView::setJavaScriptEnabled(bool enabled)
{
    if (m_engine)
        m_engine->setJavaScriptEnabled(enabled);
}

bool WebView::isJavaScriptEnabled() const
{
    return m_engine && m_engine->isJavaScriptEnabled();
}

void WebView::setNavigationPolicy(NavigationPolicy policy)
{
    m_policy = std::move(policy);
}

bool WebView::allows(const Navigation& navigation) const
{
    // With no policy set, every navigation is allowed.
    return !m_policy || m_policy(navigation);
}

void WebView::load(const QUrl& url)
{
    if (!m_engine) {
        failWithoutEngine();
        return;
    }
    // The timed-out load is still ending. Loading now would let its last report pass for the new
    // load's, so the address waits for loadingChanged; a later call replaces it.
    if (m_stopping && m_engine->isLoading()) {
        m_waitingLoad = url;
        return;
    }
    m_stopping = false;
    m_waitingLoad.reset();
    m_engine->load(url);
}

void WebView::reloadFromOrigin()
{
    if (m_engine)
        m_engine->reloadFromOrigin();
}

void WebView::setHtml(const QString& html, const QUrl& baseUrl)
{
    if (!m_engine) {
        failWithoutEngine();
        return;
    }
    m_engine->setHtml(html, baseUrl);
}

void WebView::setContent(const QByteArray& data, const QByteArray& mimeType)
{
    // Each call takes a new address: after page-4 comes page-5. The engine serves only the latest
    // one.
    m_contentUrl = QUrl(QString::fromLatin1(kContentScheme) + QStringLiteral(":page-") +
                        QString::number(++m_contentSerial));
    if (!m_engine) {
        failWithoutEngine();
        return;
    }
    m_stopping = false;
    // An address still waiting would otherwise load over this content once the stopped load ends.
    m_waitingLoad.reset();
    m_engine->setContent(data, mimeType, m_contentUrl);
}

void WebView::setLocalOnly(bool localOnly)
{
    if (m_engine)
        m_engine->setLocalOnly(localOnly);
}

void WebView::runScript(const QString& script)
{
    if (m_engine)
        m_engine->runScript(script);
}

void WebView::letPolicyTakeOtherSchemes()
{
    if (m_engine)
        m_engine->letPolicyTakeOtherSchemes();
}

void WebView::stop()
{
    if (m_engine)
        m_engine->stop();
}

QUrl WebView::url() const
{
    return m_engine ? m_engine->url() : QUrl();
}

QString WebView::title() const
{
    return m_engine ? m_engine->title() : QString();
}

void WebView::failWithoutEngine()
{
    // Told later, as the engine tells a failed load, never inside the call that asked.
    answerLater(this, [this] { Q_EMIT loadFailed(cannotStartDescription()); });
}

void WebView::loadingChanged(WebPageEngine::LoadStatus status, bool httpError, const QString& errorString)
{
    using Status = WebPageEngine::LoadStatus;
    // The first report other than started ends the timed-out load. If an address waits, it is
    // loaded and the report goes no further, as the timeout has already emitted loadFailed.
    if (m_stopping && status != Status::started) {
        m_stopping = false;
        if (const std::optional<QUrl> waiting = std::exchange(m_waitingLoad, std::nullopt)) {
            m_engine->load(*waiting);
            return;
        }
    }
    switch (status) {
    case Status::started:
        m_timedOut = false;
        armTimeout();
        Q_EMIT loadStarted();
        return;
    case Status::succeeded:
        disarmTimeout();
        Q_EMIT loadFinished();
        return;
    case Status::failed:
        disarmTimeout();
        // The timeout has already told of this failure.
        if (m_timedOut)
            return;
        // A 404 whose error page shows counts as finished, not failed.
        if (httpError) {
            Q_EMIT loadFinished();
            return;
        }
        Q_EMIT loadFailed(errorString);
        return;
    case Status::stopped:
        disarmTimeout();
        return;
    }
}

void WebView::armTimeout()
{
    disarmTimeout();
    // Zero or less means no time limit.
    if (m_timeout.count() <= 0)
        return;
    m_timer = Scheduler::shared().after(m_timeout, this, [this] {
        m_timer = 0;
        m_timedOut = true;
        // Set before loadFailed goes out, so that a slot calling load at once has its address held
        // until the engine has stopped.
        m_stopping = true;
        stop();
        Q_EMIT loadFailed(timedOutDescription());
    });
}

void WebView::disarmTimeout()
{
    // Zero stands for no timer running.
    if (m_timer != 0) {
        Scheduler::shared().cancel(m_timer);
        m_timer = 0;
    }
}
