/*
 * Replaces real opening of URLs, files and applications with lists in memory, so nothing is
 * launched. A test sets the installed browsers and the success flag beforehand, lets the app act,
 * and reads the lists back in the order of the calls.
 */
#pragma once

#include "platform/UrlOpener.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QStringList>

// Remembers everything the app asked to open; a test says which browsers exist.
class FakeUrlOpener final : public UrlOpener
{
    Q_OBJECT
public:
    explicit FakeUrlOpener(QObject* parent = nullptr) : UrlOpener(parent) {}

    bool openUrl(const QUrl& url) override
    {
        // Recorded whatever the answer is, so an attempt that is set to fail still shows up in
        // opened().
        m_opened.append(url);
        return m_openSucceeds;
    }
    void revealFile(const QString& path) override { m_revealed.append(path); }
    bool openDefaultApplication(const QString& mimeType) override
    {
        m_applications.append(mimeType);
        return m_openSucceeds;
    }
    QStringList applications() const { return m_applications; }
    bool isInstalled(Browser browser) const override { return m_installed.contains(browser); }
    bool openInBrowser(Browser browser, const QUrl& url) override
    {
        // A browser outside the installed set leaves no record. Unlike openUrl(), the result here
        // does not depend on setOpenSucceeds().
        if (!isInstalled(browser))
            return false;
        m_browserOpened.append({browser, url});
        return true;
    }

    void setInstalled(Browser browser, bool installed)
    {
        if (installed)
            m_installed.insert(browser);
        else
            m_installed.remove(browser);
    }
    void setOpenSucceeds(bool succeeds) { m_openSucceeds = succeeds; }

    QList<QUrl> opened() const { return m_opened; }
    QStringList revealed() const { return m_revealed; }
    QList<QPair<Browser, QUrl>> browserOpened() const { return m_browserOpened; }

private:
    QList<QUrl> m_opened;
    QStringList m_applications;
    QStringList m_revealed;
    QList<QPair<Browser, QUrl>> m_browserOpened;
    QSet<Browser> m_installed;
    bool m_openSucceeds = true;
};
