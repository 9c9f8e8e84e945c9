#pragma once

#include "panes/LinkBrowser.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

class PreviewPane;
class WebView;

// The preview pane's local page: the address loaded by a web view inside the app, reloaded from the
// origin whenever the pane's reload counter moves. Its loads drive the pane's spinner and failure
// sentence. Links the page opens in a new window load here (or in Edge when that is the chosen
// browser); with Edge chosen, a click to another host opens there and the page stays.
class PreviewWeb : public QWidget
{
    Q_OBJECT
public:
    // What becomes of a navigation the page asks for.
    enum class Decision
    {
        allow,
        // Cancelled here; the address goes to Edge.
        openInEdge,
    };

    static constexpr int kLoadTimeoutMs = 60'000;

    PreviewWeb(PreviewPane& pane, QWidget* parent = nullptr);
    ~PreviewWeb() override;

    WebView& web() const { return *m_web; }
    // The reload counter last applied.
    int tick() const { return m_tick; }

    // The pane's address or counter changed: loads or reloads as needed.
    void update();

    // A link the user clicked, judged against the page shown: with Edge chosen, a web address on
    // another host goes there; everything else stays.
    static Decision decide(const QUrl& target, bool linkClick, const QUrl& shown, LinkBrowser browser);
    // The sentence over the page when it cannot be loaded.
    static QString failureSentence(const std::optional<QString>& baseName);

private:
    void openWindow(const QUrl& url);

    PreviewPane& m_pane;
    WebView* m_web;
    QUrl m_loadedUrl;
    int m_tick = 0;
};
