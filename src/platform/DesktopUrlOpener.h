#pragma once

#include "platform/UrlOpener.h"

#include <QDBusConnection>

// The desktop's own ways: QDesktopServices (xdg-open) for addresses and files, the file manager's
// ShowItems call for revealing (the folder itself where no file manager answers), and a browser
// found on PATH, started directly with an argument list.
class DesktopUrlOpener final : public UrlOpener
{
    Q_OBJECT
public:
    explicit DesktopUrlOpener(QObject* parent = nullptr);

    // False without asking xdg-open for a scheme (other than the web's and files') that no
    // application of the desktop handles.
    bool openUrl(const QUrl& url) override;
    void revealFile(const QString& path) override;
    bool isInstalled(Browser browser) const override;
    bool openInBrowser(Browser browser, const QUrl& url) override;
    // Through GIO's choice of default application for the type.
    bool openDefaultApplication(const QString& mimeType) override;

    // The browser's executable on PATH; empty when it is not installed.
    static QString browserExecutable(Browser browser);
};
