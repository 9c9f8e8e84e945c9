#include "platform/HostInfo.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSysInfo>

namespace HostInfo {

namespace {

QMutex g_pathMutex;
QString g_machineInfoOverride;

QString machineInfoPath()
{
    QMutexLocker lock(&g_pathMutex);
    return g_machineInfoOverride.isEmpty() ? QStringLiteral("/etc/machine-info") : g_machineInfoOverride;
}

// One shell word: unquoted text with backslash escapes, '…' taken literally, "…" with escapes.
QString unquote(const QString& raw)
{
    QString out;
    QChar quote;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (quote == QLatin1Char('\'')) {
            if (c == quote)
                quote = QChar();
            else
                out.append(c);
        } else if (c == QLatin1Char('\\') && i + 1 < raw.size()) {
            out.append(raw.at(++i));
        } else if (quote == QLatin1Char('"')) {
            if (c == quote)
                quote = QChar();
            else
                out.append(c);
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else {
            out.append(c);
        }
    }
    return out;
}

} // namespace

std::optional<QString> prettyHostName(const QByteArray& machineInfo)
{
    std::optional<QString> found;
    const QStringList lines = QString::fromUtf8(machineInfo).split(QLatin1Char('\n'));
    for (const QString& rawLine : lines) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || line.left(eq).trimmed() != QLatin1StringView("PRETTY_HOSTNAME"))
            continue;
        // A later assignment wins, as it would in a shell.
        found = unquote(line.mid(eq + 1).trimmed()).trimmed();
    }
    if (!found || found->isEmpty())
        return std::nullopt;
    return found;
}

QString computerName()
{
    QFile file(machineInfoPath());
    if (file.open(QIODevice::ReadOnly)) {
        // machine-info is a few lines; anything larger is not one.
        if (auto pretty = prettyHostName(file.read(64 * 1024)))
            return *pretty;
    }
    return QSysInfo::machineHostName();
}

void setMachineInfoPathForTesting(const QString& path)
{
    QMutexLocker lock(&g_pathMutex);
    g_machineInfoOverride = path;
}

QString homeDir()
{
    return QDir::homePath();
}

} // namespace HostInfo
