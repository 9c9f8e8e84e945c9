#pragma once

#include "core/HomeBase.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

// The page preview beside a chat: an address bar over a page, typically the development server of
// the chat's project. The page is rendered by a web view in the app, or, for a chat whose home base
// is another machine that offers a browser, by that machine (screenshots, see RemotePage): the
// address is then loaded over there. The session screen owns the pane and its two bound values:
// the address (written back here when the user goes to a page) and a reload counter.
//
// Also keeps the address memory: the last address per chat and the last one anywhere, in the
// standard defaults, and which bases offer a browser (asked once per run of the app).
class PreviewPane : public QObject
{
    Q_OBJECT
public:
    // What the page area shows.
    enum class Page
    {
        prompt,   // no usable address: promptText()
        checking, // asking the base whether it renders pages: a spinner
        remote,   // the base renders the page
        local,    // the app's own web view
    };

    static constexpr std::chrono::milliseconds kCheckTimeout{8000};

    static QString promptText() { return QStringLiteral("Type the page address above."); }
    static QString placeholder() { return QStringLiteral("http://host:4321"); }

    // The address to start from for a chat: the one kept for the chat (key = its chat key), else
    // the last one anywhere, else port 4321 on the base's host, else nothing. Empty strings count
    // as nothing; no trimming.
    static QString savedAddress(const QString& baseId, const std::optional<QString>& host);
    // Keeps an address for the chat and as the last one anywhere.
    static void saveAddress(const QString& address, const QString& baseId);
    // Forgets which bases offer a browser.
    static void clearBrowserCache();

    PreviewPane(const QString& address, const std::optional<HomeBase>& base, QObject* parent = nullptr);
    ~PreviewPane() override;

    // The bound address. Set from outside (the session screen opens a link here) it loads the new
    // address unless the field already holds it.
    const QString& address() const { return m_address; }
    void setAddress(const QString& address);
    // The bound reload counter; every change reloads the page.
    int reloadTick() const { return m_reloadTick; }
    void setReloadTick(int tick);
    // The chat's home base; a change of its id asks the new base about its browser.
    const std::optional<HomeBase>& base() const { return m_base; }
    void setBase(const std::optional<HomeBase>& base);

    // The address field's text.
    const QString& field() const { return m_field; }
    void setField(const QString& field) { m_field = field; }
    // The page being shown.
    const std::optional<QUrl>& url() const { return m_url; }
    // Set by the page view.
    bool isLoading() const { return m_loading; }
    void setLoading(bool loading);
    const std::optional<QString>& failed() const { return m_failed; }
    void setFailed(const std::optional<QString>& failed);
    // The counter the page view reloads by: the bound one plus presses of Reload.
    int effectiveReloadTick() const { return m_reloadTick + m_manualTick; }
    // Whether the base renders the page; nothing until it has answered.
    std::optional<bool> viaBase() const { return m_viaBase; }
    Page page() const;
    // The base's name, for failure sentences; nothing without a base.
    std::optional<QString> baseName() const;

    // The pane came on screen: the field takes the address, the page follows, the base is asked.
    void shown();
    // Go (reload false) and Reload (true): the field's text becomes the address and the page.
    void open(bool reload);
    // The close button.
    void close() { Q_EMIT closeRequested(); }

Q_SIGNALS:
    // The pane wrote the address (Go or Reload).
    void addressChanged(const QString& address);
    void fieldChanged(const QString& field);
    void urlChanged();
    void reloadTickChanged(int effectiveTick);
    void loadingChanged(bool loading);
    void failedChanged();
    void pageChanged();
    void closeRequested();

private:
    void setUrl(const std::optional<QUrl>& url);
    void setViaBase(std::optional<bool> viaBase);
    void checkBrowser();

    QString m_address;
    int m_reloadTick = 0;
    std::optional<HomeBase> m_base;
    QString m_field;
    std::optional<QUrl> m_url;
    bool m_loading = false;
    std::optional<QString> m_failed;
    int m_manualTick = 0;
    std::optional<bool> m_viaBase;
    bool m_shown = false;
    // The context of the running browser check: deleting it drops the check's answer.
    QPointer<QObject> m_check;
};
