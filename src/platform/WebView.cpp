#include "platform/WebView.h"

#include "platform/Scheduler.h"

#include <QCoreApplication>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <unistd.h>

// The page's answers to what it may ask of the app.
class WebViewPage final : public QWebEnginePage
{
public:
    WebViewPage(QWebEngineProfile* profile, WebView* owner, QObject* parent)
        : QWebEnginePage(profile, parent), m_owner(owner)
    {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        return m_owner->allows({url, type == NavigationTypeLinkClicked, isMainFrame});
    }
    // Requests for windows reach the owner through newWindowRequested; none is made here.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
    QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override { return {}; }

private:
    WebView* m_owner;
};

bool WebView::canStart()
{
    if (::geteuid() != 0)
        return true;
    if (qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        return true;
    const QLatin1StringView noSandbox("--no-sandbox");
    return qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(noSandbox) ||
           QCoreApplication::arguments().contains(noSandbox);
}

WebView::WebView(QWidget* parent) : QWidget(parent)
{
    // A profile without a storage name is off the record: memory only, gone with the view.
    m_profile = new QWebEngineProfile(this);
    m_profile->setHttpCacheType(QWebEngineProfile::NoCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);

    m_view = new QWebEngineView(this);
    m_page = new WebViewPage(m_profile, this, m_view);
    QWebEngineSettings* settings = m_page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    // A link to a scheme the engine does not render itself would go to whatever program the desktop
    // has registered for it (our own deep links among them), past the app's link policy.
    settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    m_view->setPage(m_page);

    connect(m_page, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                m_page->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
            });
    connect(m_page, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
        Q_EMIT newWindowRequested(request.requestedUrl());
    });
    connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        loadingChanged(int(info.status()), int(info.errorDomain()), info.errorString());
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}

WebView::~WebView()
{
    // The page must go before its profile.
    disarmTimeout();
    delete m_view;
}

void WebView::setJavaScriptEnabled(bool enabled)
{
    m_page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, enabled);
}

bool WebView::isJavaScriptEnabled() const
{
    return m_page->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled);
}

void WebView::setNavigationPolicy(NavigationPolicy policy)
{
    m_policy = std::move(policy);
}

bool WebView::allows(const Navigation& navigation) const
{
    return !m_policy || m_policy(navigation);
}

void WebView::load(const QUrl& url)
{
    if (m_stopping && m_page->isLoading()) {
        m_waitingLoad = url;
        return;
    }
    m_stopping = false;
    m_waitingLoad.reset();
    m_page->load(url);
}

void WebView::reloadFromOrigin()
{
    m_page->triggerAction(QWebEnginePage::ReloadAndBypassCache);
}

void WebView::setHtml(const QString& html, const QUrl& baseUrl)
{
    m_page->setHtml(html, baseUrl);
}

void WebView::stop()
{
    m_page->triggerAction(QWebEnginePage::Stop);
}

QUrl WebView::url() const
{
    return m_page->url();
}

QString WebView::title() const
{
    return m_page->title();
}

void WebView::loadingChanged(int status, int errorDomain, const QString& errorString)
{
    if (m_stopping && QWebEngineLoadingInfo::LoadStatus(status) != QWebEngineLoadingInfo::LoadStartedStatus) {
        m_stopping = false;
        if (const std::optional<QUrl> waiting = std::exchange(m_waitingLoad, std::nullopt)) {
            m_page->load(*waiting);
            return;
        }
    }
    switch (QWebEngineLoadingInfo::LoadStatus(status)) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        m_timedOut = false;
        armTimeout();
        Q_EMIT loadStarted();
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        disarmTimeout();
        Q_EMIT loadFinished();
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        disarmTimeout();
        if (m_timedOut)
            return;
        if (QWebEngineLoadingInfo::ErrorDomain(errorDomain) == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
            Q_EMIT loadFinished();
            return;
        }
        Q_EMIT loadFailed(errorString);
        return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        disarmTimeout();
        return;
    }
}

void WebView::armTimeout()
{
    disarmTimeout();
    if (m_timeout.count() <= 0)
        return;
    m_timer = Scheduler::shared().after(m_timeout, this, [this] {
        m_timer = 0;
        m_timedOut = true;
        m_stopping = true;
        stop();
        Q_EMIT loadFailed(timedOutDescription());
    });
}

void WebView::disarmTimeout()
{
    if (m_timer != 0) {
        Scheduler::shared().cancel(m_timer);
        m_timer = 0;
    }
}
