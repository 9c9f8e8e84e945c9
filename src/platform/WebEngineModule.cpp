// The web engine's side of WebView, built as a module that the app loads when it first shows a
// page. It links the engine and Qt, nothing of the app's own code.
#include "platform/WebPageEngine.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <QWidget>

#include <atomic>

// Sets up the OpenGL context the engine shares with the windows. The engine does this itself when
// it is linked into the program, as the application object is made; loaded later, it must be asked.
namespace QtWebEngineCore {
void initialize();
}

namespace {

// The page's answers to what it may ask of the app.
class Page final : public QWebEnginePage
{
public:
    Page(QWebEngineProfile* profile, WebPageEngine::Owner* owner, QObject* parent)
        : QWebEnginePage(profile, parent), m_owner(owner)
    {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        return m_owner->allowsNavigation(url, kindOf(type), isMainFrame);
    }
    static WebPageEngine::NavigationKind kindOf(NavigationType type)
    {
        using Kind = WebPageEngine::NavigationKind;
        switch (type) {
        case NavigationTypeTyped:
            return Kind::typed;
        case NavigationTypeLinkClicked:
            return Kind::linkClick;
        case NavigationTypeFormSubmitted:
            return Kind::formSubmit;
        case NavigationTypeBackForward:
            return Kind::backForward;
        case NavigationTypeReload:
            return Kind::reload;
        case NavigationTypeRedirect:
            return Kind::redirect;
        case NavigationTypeOther:
            break;
        }
        return Kind::other;
    }
    // Requests for windows reach the owner through newWindowRequested; none is made here.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
    QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override { return {}; }

private:
    WebPageEngine::Owner* m_owner;
};

// What setContent hands over: served at its address, and nothing else is.
struct Content
{
    QUrl url;
    QByteArray data;
    QByteArray type;
};

class ContentHandler final : public QWebEngineUrlSchemeHandler
{
public:
    ContentHandler(const Content& content, QObject* parent)
        : QWebEngineUrlSchemeHandler(parent), m_content(content)
    {}

    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        // Answered from the event loop rather than inside the engine's call: what the answer makes
        // then has none of the engine's frames beneath it, where the leak checker leaves everything
        // to the engine. A job the engine cancels meanwhile is gone, and is not answered.
        QMetaObject::invokeMethod(
            this,
            [this, job = QPointer<QWebEngineUrlRequestJob>(job)] {
                if (job)
                    answer(job);
            },
            Qt::QueuedConnection);
    }

private:
    void answer(QWebEngineUrlRequestJob* job) const
    {
        QUrl asked = job->requestUrl();
        asked.setFragment(QString());
        if (job->requestMethod() != "GET" || m_content.url.isEmpty() || asked != m_content.url) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto* body = new QBuffer(job);
        body->setData(m_content.data);
        body->open(QIODevice::ReadOnly);
        job->reply(m_content.type, body);
    }

    const Content& m_content;
};

// With local-only on, lets through only the app's own scheme and data: addresses.
class Gate final : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        if (!on)
            return;
        const QString scheme = info.requestUrl().scheme();
        if (scheme == QLatin1StringView(kContentScheme) || scheme == u"data")
            return;
        info.block(true);
    }

    std::atomic<bool> on{false};
};

class Engine final : public WebPageEngine
{
public:
    Engine(QWidget* parent, Owner* owner)
    {
        // A profile without a storage name is off the record: memory only, gone with the view.
        m_profile = new QWebEngineProfile(parent);
        m_profile->setHttpCacheType(QWebEngineProfile::NoCache);
        m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);

        m_view = new QWebEngineView(parent);
        m_page = new Page(m_profile, owner, m_view);
        QWebEngineSettings* settings = m_page->settings();
        settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
        settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
        settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
        // A link to a scheme the engine does not render itself would go to whatever program the
        // desktop has registered for it (our own deep links among them), past the app's link policy.
        settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
        m_view->setPage(m_page);

        QObject::connect(m_page, &QWebEnginePage::featurePermissionRequested, m_page,
                         [page = m_page](const QUrl& origin, QWebEnginePage::Feature feature) {
                             page->setFeaturePermission(origin, feature,
                                                        QWebEnginePage::PermissionDeniedByUser);
                         });
        QObject::connect(m_page, &QWebEnginePage::contentsSizeChanged, m_page,
                         [owner] { owner->contentsSizeChanged(); });
        QObject::connect(m_page, &QWebEnginePage::newWindowRequested, m_page,
                         [owner](QWebEngineNewWindowRequest& request) {
                             owner->newWindowRequested(request.requestedUrl());
                         });
        QObject::connect(
            m_page, &QWebEnginePage::loadingChanged, m_page, [owner](const QWebEngineLoadingInfo& info) {
                owner->loadingChanged(status(info.status()),
                                      info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain,
                                      info.errorString());
            });

        auto* layout = new QVBoxLayout(parent);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_view);
    }

    ~Engine() override
    {
        // The page must go before its profile.
        delete m_view;
        delete m_profile;
    }

    QWebEnginePage* page() const override { return m_page; }
    void setJavaScriptEnabled(bool enabled) override
    {
        m_page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, enabled);
    }
    bool isJavaScriptEnabled() const override
    {
        return m_page->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled);
    }
    bool isLoading() const override { return m_page->isLoading(); }
    void load(const QUrl& url) override { m_page->load(url); }
    void reloadFromOrigin() override { m_page->triggerAction(QWebEnginePage::ReloadAndBypassCache); }
    void setHtml(const QString& html, const QUrl& baseUrl) override { m_page->setHtml(html, baseUrl); }
    void stop() override { m_page->triggerAction(QWebEnginePage::Stop); }
    QUrl url() const override { return m_page->url(); }
    QString title() const override { return m_page->title(); }
    void setContent(const QByteArray& data, const QByteArray& mimeType, const QUrl& url) override
    {
        if (!m_handler) {
            m_handler = new ContentHandler(m_content, m_profile);
            m_profile->installUrlSchemeHandler(kContentScheme, m_handler);
        }
        m_content = {url, data, mimeType};
        m_page->load(url);
    }
    void setLocalOnly(bool localOnly) override
    {
        if (!m_gate) {
            m_gate = new Gate(m_profile);
            m_profile->setUrlRequestInterceptor(m_gate);
        }
        m_gate->on = localOnly;
    }
    void runScript(const QString& script) override
    {
        m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld);
    }
    void letPolicyTakeOtherSchemes() override
    {
        m_page->settings()->setUnknownUrlSchemePolicy(
            QWebEngineSettings::AllowUnknownUrlSchemesFromUserInteraction);
    }

private:
    static LoadStatus status(QWebEngineLoadingInfo::LoadStatus status)
    {
        switch (status) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            return LoadStatus::started;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            return LoadStatus::succeeded;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            return LoadStatus::failed;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            break;
        }
        return LoadStatus::stopped;
    }

    QWebEngineProfile* m_profile;
    QWebEngineView* m_view;
    Page* m_page;
    Content m_content;
    ContentHandler* m_handler = nullptr;
    Gate* m_gate = nullptr;
};

} // namespace

extern "C" Q_DECL_EXPORT WebPageEngine* dunmere_make_web_page_engine(QWidget* parent,
                                                                     WebPageEngine::Owner* owner)
{
    static const bool initialized = [] {
        // Before the engine's first profile: later schemes are not taken.
        QWebEngineUrlScheme scheme(kContentScheme);
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
        // Treated like https (a secure context); the page's own policy still applies to it.
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
        QWebEngineUrlScheme::registerScheme(scheme);
        QtWebEngineCore::initialize();
        return true;
    }();
    Q_UNUSED(initialized);
    return new Engine(parent, owner);
}
