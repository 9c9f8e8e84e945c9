/*
 * Wires a terminal view to its link and answers the view's requests for links, the clipboard and
 * focus. It owns neither of the two.
 */
#include "panes/TerminalHost.h"

#include "core/LinkPolicy.h"
#include "panes/TerminalLink.h"
#include "platform/Scheduler.h"
#include "platform/TerminalView.h"
#include "platform/UrlOpener.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStringDecoder>
#include <QUrl>

namespace {

void focusAttempt(const QPointer<TerminalView>& view, int check)
{
    // The view may have been destroyed between two checks.
    if (!view)
        return;
    if (view->isVisible()) {
        view->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The first check runs at once and the other 19 follow at 50 ms steps, so the last comes after
    // about 950 ms.
    if (check >= TerminalHost::kFocusChecks)
        return;
    Scheduler::shared().after(TerminalHost::kFocusInterval, view,
                              [view, check] { focusAttempt(view, check + 1); });
}

} // namespace

TerminalHost::TerminalHost(TerminalLink& link, TerminalView& view, QObject* parent) : QObject(parent)
{
    link.setView(&view.engine());
    // Queued, so the link runs only after the view has returned from the code that emitted the
    // signal.
    connect(&view, &TerminalView::sizeChanged, &link, &TerminalLink::resize, Qt::QueuedConnection);
    connect(&view, &TerminalView::bytesToSend, &link, &TerminalLink::send, Qt::QueuedConnection);
    connect(&view, &TerminalView::linkActivated, this, &TerminalHost::openLink);
    connect(&view, &TerminalView::clipboardCopy, this, &TerminalHost::copyToClipboard);
}

void TerminalHost::openLink(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    // Text such as "example.com" parses as a relative address without a scheme and is dropped
    // here.
    if (!url.isValid() || url.scheme().isEmpty() || !LinkPolicy::mayOpen(url))
        return;
    UrlOpener::shared().openUrl(url);
}

void TerminalHost::copyToClipboard(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end an error, rather than input held for a later
    // call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding happens on conversion to QString, so the text must be stored before hasError()
    // means anything.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return;
    QGuiApplication::clipboard()->setText(text);
}

void TerminalHost::focusWhenShown(TerminalView* view)
{
    focusAttempt(view, 1);
}
