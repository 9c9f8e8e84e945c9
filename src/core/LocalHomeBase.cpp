#include "core/LocalHomeBase.h"

#include "platform/AppPaths.h"
#include "platform/HostInfo.h"
#include "platform/KeyValueStore.h"
#include "platform/ServiceManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

namespace {

const QString kFarcallFolder = QStringLiteral("FarcallMac");
const QString kLocalDefaultPort = QStringLiteral("8788");

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QString trimBlanks(QStringView piece)
{
    qsizetype from = 0;
    qsizetype to = piece.size();
    while (from < to && isBlank(piece[from]))
        ++from;
    while (to > from && isBlank(piece[to - 1]))
        --to;
    return piece.mid(from, to - from).toString();
}

bool isQuote(QChar c)
{
    return c == u'"' || c == u'\'';
}

QString stripQuotes(const QString& value)
{
    qsizetype from = 0;
    qsizetype to = value.size();
    while (from < to && isQuote(value[from]))
        ++from;
    while (to > from && isQuote(value[to - 1]))
        --to;
    return value.mid(from, to - from);
}

QString homeFolder()
{
    return HostInfo::homeDir();
}

// A value of the service's environment counts only when it is not empty.
std::optional<QString> agentValue(const QMap<QString, QString>& env, const QString& key)
{
    const auto it = env.constFind(key);
    if (it == env.constEnd() || it->isEmpty())
        return std::nullopt;
    return *it;
}

} // namespace

QString LocalHomeBase::toString(Mode mode)
{
    switch (mode) {
    case Mode::external:
        return QStringLiteral("external");
    case Mode::builtIn:
        return QStringLiteral("builtIn");
    }
    return {};
}

std::optional<LocalHomeBase::Mode> LocalHomeBase::modeFromString(const QString& text)
{
    if (text == u"external")
        return Mode::external;
    if (text == u"builtIn")
        return Mode::builtIn;
    return std::nullopt;
}

LocalHomeBase::Settings LocalHomeBase::parseEnvText(const QString& text, bool quotes)
{
    Settings settings;
    const QStringView all(text);
    qsizetype start = 0;
    while (start <= all.size()) {
        qsizetype end = all.indexOf(u'\n', start);
        if (end < 0)
            end = all.size();
        QStringView line = all.mid(start, end - start);
        start = end + 1;
        if (line.isEmpty())
            continue;
        // Equals signs before any other character make no piece of their own.
        qsizetype lead = 0;
        while (lead < line.size() && line[lead] == u'=')
            ++lead;
        line = line.mid(lead);
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0 || eq == line.size() - 1)
            continue; // a single piece: no setting
        const QString key = trimBlanks(line.left(eq));
        QString value = trimBlanks(line.mid(eq + 1));
        if (key.startsWith(u'#'))
            continue;
        if (quotes)
            value = stripQuotes(value);
        settings.insert(key, value);
    }
    return settings;
}

LocalHomeBase::EnvFile LocalHomeBase::readEnvFile(const QString& path, bool quotes)
{
    EnvFile out;
    QFile file(path);
    if (!file.exists()) {
        out.status = EnvFile::Status::missing;
        return out;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        out.status = EnvFile::Status::unreadable;
        out.error = QStringLiteral("The settings file “%1” cannot be read (%2).")
                        .arg(QFileInfo(path).fileName(), file.errorString());
        return out;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        out.status = EnvFile::Status::unreadable;
        out.error = QStringLiteral("The settings file “%1” cannot be read (%2).")
                        .arg(QFileInfo(path).fileName(), file.errorString());
        return out;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        out.status = EnvFile::Status::unreadable;
        out.error =
            QStringLiteral("The settings file “%1” is not UTF-8 text.").arg(QFileInfo(path).fileName());
        return out;
    }
    out.status = EnvFile::Status::read;
    out.settings = parseEnvText(text, quotes);
    return out;
}

QByteArray LocalHomeBase::formatEnv(const Settings& settings)
{
    // QMap iterates in ascending order of plain text comparison.
    QByteArray out;
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it) {
        out += it.key().toUtf8();
        out += '=';
        out += it.value().toUtf8();
        out += '\n';
    }
    return out;
}

QString LocalHomeBase::builtInDataDirectory()
{
    return AppPaths::homeBaseDataDir();
}

QString LocalHomeBase::builtInEnvPath()
{
    return QDir(builtInDataDirectory()).filePath(QStringLiteral(".env"));
}

QString LocalHomeBase::externalRoot()
{
    return QDir(homeFolder()).filePath(kFarcallFolder);
}

QString LocalHomeBase::externalLog()
{
    // The user's own state folder rather than the temporary folder that every user shares.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir(homeFolder()).filePath(QStringLiteral(".local/state"));
    return QDir(state).filePath(QStringLiteral("farcall-mac.log"));
}

LocalHomeBase::Mode LocalHomeBase::detectMode()
{
    if (const auto stored = KeyValueStore::standard().string(QStringLiteral("mode"))) {
        if (const auto mode = modeFromString(*stored))
            return *mode;
    }
    return ServiceManager::shared().isInstalled() ? Mode::external : Mode::builtIn;
}

QMap<QString, QString> LocalHomeBase::launchAgentEnvironment()
{
    return ServiceManager::shared().environment();
}

LocalHomeBase::Settings LocalHomeBase::parseEnvFile(const QString& path)
{
    const EnvFile file = readEnvFile(path, true);
    return file.status == EnvFile::Status::read ? file.settings : Settings{};
}

LocalHomeBase::Settings LocalHomeBase::localEnvFile()
{
    if (detectMode() == Mode::builtIn)
        return parseEnvFile(builtInEnvPath());
    return parseEnvFile(QDir(externalRoot()).filePath(QStringLiteral(".env")));
}

QString LocalHomeBase::builtInPort()
{
    const qint64 port = KeyValueStore::standard().integer(QStringLiteral("port")).value_or(0);
    return port < 1 ? kLocalDefaultPort : QString::number(port);
}

QString LocalHomeBase::localPort()
{
    if (detectMode() == Mode::builtIn)
        return builtInPort();
    if (const auto port = agentValue(launchAgentEnvironment(), QStringLiteral("PORT")))
        return *port;
    const Settings env = localEnvFile();
    const auto it = env.constFind(QStringLiteral("PORT"));
    if (it != env.constEnd())
        return *it; // whatever it holds, even empty
    return kLocalDefaultPort;
}

QString LocalHomeBase::localToken()
{
    const QString key = QStringLiteral("TOKEN");
    if (detectMode() == Mode::builtIn)
        return localEnvFile().value(key);
    if (const auto token = agentValue(launchAgentEnvironment(), key))
        return *token;
    const QString fromEnv = localEnvFile().value(key);
    if (!fromEnv.isEmpty())
        return fromEnv;
    QFile file(QDir(externalRoot()).filePath(QStringLiteral(".token")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

std::optional<QString> LocalHomeBase::localRelayId()
{
    const QString key = QStringLiteral("RELAY_ID");
    if (detectMode() == Mode::external) {
        if (const auto id = agentValue(launchAgentEnvironment(), key))
            return id;
    }
    const QString fromEnv = localEnvFile().value(key);
    if (fromEnv.isEmpty())
        return std::nullopt;
    return fromEnv;
}
