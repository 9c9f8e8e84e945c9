/*
 * Shows the pane's address in a web view and reports the progress of its loads back to the pane.
 * update() compares the pane's URL and reload counter with the pair last applied and loads,
 * reloads or does nothing. Navigations inside the page pass through decide(), while requests for a
 * new window go to openWindow(), which has a looser rule for Edge.
 */
#include "panes/PreviewWeb.h"

#include "panes/PreviewPane.h"
#include "platform/WebView.h"

#include <QVBoxLayout>

PreviewWeb::PreviewWeb(PreviewPane& pane, QWidget* parent) : QWidget(parent), m_pane(pane)
{
    m_web = new WebView(this);
    // Development servers are apps: their pages need scripts.
    m_web->setJavaScriptEnabled(true);
    m_web->setLoadTimeout(std::chrono::milliseconds(kLoadTimeoutMs));
    m_web->setNavigationPolicy([this](const WebView::Navigation& navigation) {
        const Decision decision =
            decide(navigation.url, navigation.linkClick, m_web->url(), LinkBrowserSetting::current());
        // Returning false cancels the navigation, so the current page stays while Edge opens the
        // link.
        if (decision == Decision::openInEdge) {
            openInEdge(navigation.url);
            return false;
        }
        return true;
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_web);

    // The pane hears of loads a moment later, never from inside the web view's own call.
    connect(
        m_web, &WebView::loadStarted, &m_pane,
        [this] {
            m_pane.setLoading(true);
            m_pane.setFailed(std::nullopt);
        },
        Qt::QueuedConnection);
    connect(
        m_web, &WebView::loadFinished, &m_pane, [this] { m_pane.setLoading(false); }, Qt::QueuedConnection);
    connect(
        m_web, &WebView::loadFailed, &m_pane,
        [this] {
            m_pane.setLoading(false);
            m_pane.setFailed(failureSentence(m_pane.baseName()));
        },
        Qt::QueuedConnection);
    connect(m_web, &WebView::newWindowRequested, this, &PreviewWeb::openWindow);

    if (m_pane.url()) {
        m_loadedUrl = *m_pane.url();
        // Storing the counter with the first load keeps update() from reloading a page that
        // already reflects it. Created at 4, the view reloads when the counter becomes 5.
        m_tick = m_pane.effectiveReloadTick();
        m_web->load(m_loadedUrl);
    }
}

PreviewWeb::~PreviewWeb() = default;

void PreviewWeb::update()
{
    if (!m_pane.url())
        return;
    const QUrl url = *m_pane.url();
    const int tick = m_pane.effectiveReloadTick();
    // m_loadedUrl is the pane's address, not the place links have led to, so following a link
    // doesn't make the next update() load the address again.
    if (url == m_loadedUrl) {
        if (tick != m_tick) {
            m_tick = tick;
            m_web->reloadFromOrigin();
        }
        return;
    }
    m_loadedUrl = url;
    m_tick = tick;
    m_web->load(url);
}

PreviewWeb::Decision PreviewWeb::decide(const QUrl& target, bool linkClick, const QUrl& shown,
                                        LinkBrowser browser)
{
    if (!linkClick || browser != LinkBrowser::edge)
        return Decision::allow;
    if (target.isEmpty() || !isWebURL(target))
        return Decision::allow;
    // Ports are left out of the comparison: from studio on port 4321, a link to studio on port
    // 5000 stays in the pane.
    if (target.host() == shown.host())
        return Decision::allow;
    return Decision::openInEdge;
}

QString PreviewWeb::failureSentence(const std::optional<QString>& baseName)
{
    return QStringLiteral("Can't reach the page. Is the dev server running on ") +
           baseName.value_or(QStringLiteral("the home base")) + u'?';
}

void PreviewWeb::openWindow(const QUrl& url)
{
    // No window is ever opened: the page loads here, or goes to Edge when that is the choice.
    if (url.isEmpty())
        return;
    // Unlike decide(), this doesn't compare hosts: with Edge chosen, even a new window on the
    // page's own host goes there.
    if (LinkBrowserSetting::current() == LinkBrowser::edge && isWebURL(url)) {
        openInEdge(url);
        return;
    }
    m_web->load(url);
}
