#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

// Where this computer's own home base keeps its settings, and how to read its port, token and
// relay identity. The home base runs either inside the app (built-in: the app starts the server
// with its own data folder) or as a systemd user service outside it (external). The readers decide
// the mode afresh on every call and keep nothing, so the app and the widget host always see what
// the files say now.
class LocalHomeBase
{
public:
    enum class Mode
    {
        external,
        builtIn,
    };
    static QString toString(Mode mode);
    static std::optional<Mode> modeFromString(const QString& text);

    using Settings = QMap<QString, QString>;

    // One read of a settings file, telling a missing file apart from one that exists but cannot be
    // read or is not UTF-8 text (which must never be overwritten).
    struct EnvFile
    {
        enum class Status
        {
            missing,
            read,
            unreadable,
        };
        Status status = Status::missing;
        Settings settings;
        QString error; // for unreadable: a sentence saying why
    };

    // The settings-file grammar: lines split at "\n" (empty ones dropped), each line split at its
    // first "=" after some other character, pieces trimmed of spaces and tabs, "#" lines ignored,
    // the last duplicate wins. With stripQuotes, quote characters at either end of a value go too.
    static Settings parseEnvText(const QString& text, bool stripQuotes);
    static EnvFile readEnvFile(const QString& path, bool stripQuotes);
    // The whole file anew: "KEY=value" lines in ascending key order, each ending in "\n".
    static QByteArray formatEnv(const Settings& settings);

    // The built-in server's data folder and its settings file.
    static QString builtInDataDirectory();
    static QString builtInEnvPath();
    // The external home base's folder (holding its .env and .token) and its log file.
    static QString externalRoot();
    static QString externalLog();

    // The stored user-defaults text "mode" when it names a mode, else external exactly when the
    // user service's unit file exists.
    static Mode detectMode();
    // The Environment= assignments of the external home base's unit file; empty when it is missing.
    static QMap<QString, QString> launchAgentEnvironment();
    // A settings file read with quotes stripped from values; unreadable gives no settings.
    static Settings parseEnvFile(const QString& path);
    // The settings file of the current mode's home base.
    static Settings localEnvFile();

    static QString localPort();
    static QString localToken();
    static std::optional<QString> localRelayId();

    // The user-defaults integer "port" as the built-in server gets it: "8788" below 1.
    static QString builtInPort();
};
