#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

// Hands addresses and files to other programs: the desktop's default application for them, the
// file manager, or a named browser.
class UrlOpener : public QObject
{
    Q_OBJECT
public:
    enum class Browser
    {
        edge,
    };

    ~UrlOpener() override;

    // Opens with the desktop's handler for the address's scheme (a local file opens in its
    // default application). False when the desktop reported that nothing could open it.
    virtual bool openUrl(const QUrl& url) = 0;
    // Shows the file in the file manager, selected where the file manager can do that.
    virtual void revealFile(const QString& path) = 0;
    virtual bool isInstalled(Browser browser) const = 0;
    // Starts the browser with the address as its only argument. Only http and https addresses are
    // handed over; false for any other, when the browser is not installed, or when it would not
    // start.
    virtual bool openInBrowser(Browser browser, const QUrl& url) = 0;

    // Starts the desktop's default application for a kind of file (a MIME type such as
    // "text/calendar") with nothing to open. False when there is none or it would not start.
    virtual bool openDefaultApplication(const QString& mimeType);

    bool openFile(const QString& path) { return openUrl(QUrl::fromLocalFile(path)); }

    // The process-wide opener. Tests install a fake one; nullptr restores the system one.
    static UrlOpener& shared();
    static void setShared(UrlOpener* opener);

protected:
    explicit UrlOpener(QObject* parent = nullptr);
};
