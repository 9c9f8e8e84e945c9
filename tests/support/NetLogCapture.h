#pragma once

#include "platform/NetLog.h"

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

// Switches the connections' log on for its lifetime and gathers its lines; the rules and the
// message handler go back as they were when it ends. One at a time.
class NetLogCapture
{
public:
    NetLogCapture()
    {
        lines().clear();
        QLoggingCategory::setFilterRules(QStringLiteral("dunmere.net=true"));
        m_previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
                if (QLatin1StringView(context.category) == QLatin1StringView("dunmere.net"))
                    lines() << text;
            });
    }
    ~NetLogCapture()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    NetLogCapture(const NetLogCapture&) = delete;
    NetLogCapture& operator=(const NetLogCapture&) = delete;

    const QStringList& logged() const { return lines(); }
    QString all() const { return lines().join(QLatin1Char('\n')); }

    // Whether the log is off: the state every test starts from.
    static bool isOff()
    {
        return !lcNet().isDebugEnabled() && !lcNet().isInfoEnabled() && !lcNet().isWarningEnabled();
    }

private:
    static QStringList& lines()
    {
        static QStringList gathered;
        return gathered;
    }

    QtMessageHandler m_previous = nullptr;
};
