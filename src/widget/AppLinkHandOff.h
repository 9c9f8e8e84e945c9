#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

// Brings a link of the app's own scheme, from a tapped widget, to the app. A running app takes it
// over its single-instance inbox, whether or not the desktop knows the scheme (only an installed
// copy registers it). With no app running, the Dunmere executable next to the widget host is
// started with the link as its argument; only when there is none is the link handed to the
// desktop, whose handler for the scheme starts the installed app.
namespace AppLinkHandOff {

enum class Outcome
{
    delivered,
    started,
    desktop,
    // Nothing could open it: no app runs, none was found to start, and the desktop has no handler.
    nothing,
};

// Where the app's executable is looked for, in order, for the host's own folder: beside it (the
// installed layout), then in the build tree's app folder (a host run from where it was built).
QStringList appCandidates(const QString& hostDir);

// Hands link over and reports how, on context's thread, while context lives. inbox names the
// app's inbox (its default name unless a test gives another).
void open(const QUrl& link, QObject* context, std::function<void(Outcome)> done,
          const QString& inbox = QString());

// What the widget says when the outcome is nothing.
QString failureText();

} // namespace AppLinkHandOff
