/*
 * Finds a systemd user unit by its label, reads the environment it sets and restarts it through
 * systemctl. Parsing goes in stages: the text is joined into logical lines, the Environment=
 * values of the [Service] section are split into unquoted words, and each word has its specifiers
 * expanded before it is cut into name and value. One map is carried through all the lines, so
 * their order decides the result. Nothing is cached: each query looks at the unit file again.
 */
#include "platform/SystemdServiceManager.h"

#include "platform/BuildSettings.h"
#include "platform/HexDigit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

#include <optional>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Reads `digits` digits in the given base from text at pos; nothing when one is missing.
std::optional<uint> readNumber(const QByteArray& text, qsizetype& pos, int digits, int base)
{
    // Callers ask for at most 8 hex digits, which just fit in 32 bits, so the value cannot
    // overflow.
    uint value = 0;
    for (int i = 0; i < digits; ++i, ++pos) {
        if (pos >= text.size())
            return std::nullopt;
        const int digit = hexDigitValue(text[pos]);
        // Hex digits are accepted by the lookup whatever the base, so this also turns away an 8 in
        // an octal escape.
        if (digit < 0 || digit >= base)
            return std::nullopt;
        value = value * base + uint(digit);
    }
    return value;
}

// One C escape; pos is just after the backslash and ends just after the escape. False for an
// escape systemd refuses (unknown letters, NUL, code points outside Unicode).
bool unescape(const QByteArray& text, qsizetype& pos, QByteArray& out)
{
    // The caller has checked that a character follows the backslash.
    const char c = text[pos++];
    switch (c) {
    case 'a':
        out += '\a';
        return true;
    case 'b':
        out += '\b';
        return true;
    case 'f':
        out += '\f';
        return true;
    case 'n':
        out += '\n';
        return true;
    case 'r':
        out += '\r';
        return true;
    case 't':
        out += '\t';
        return true;
    case 'v':
        out += '\v';
        return true;
    case 's':
        out += ' ';
        return true;
    case '\\':
    case '"':
    case '\'':
        out += c;
        return true;
    // Adds one raw byte, not a character: \xc3\xa9 takes two escapes to make a single UTF-8 é.
    case 'x': {
        const auto value = readNumber(text, pos, 2, 16);
        if (!value || *value == 0)
            return false;
        out += char(*value);
        return true;
    }
    case 'u':
    case 'U': {
        const auto value = readNumber(text, pos, c == 'u' ? 4 : 8, 16);
        if (!value || *value == 0 || *value > 0x10FFFF || (*value >= 0xD800 && *value <= 0xDFFF))
            return false;
        const char32_t codePoint = *value;
        out += QString::fromUcs4(&codePoint, 1).toUtf8();
        return true;
    }
    default:
        if (c >= '0' && c <= '7') {
            // The first octal digit is already consumed, so step back and read all three: \101 is
            // 64 + 0 + 1 = 65, an A. \400 would be 256, more than a byte, and is refused.
            --pos;
            const auto value = readNumber(text, pos, 3, 8);
            if (!value || *value == 0 || *value > 255)
                return false;
            out += char(*value);
            return true;
        }
        return false;
    }
}

enum class WordStatus
{
    word,
    end,
    invalid,
};

// The next blank-separated word at pos, with quotes removed and escapes resolved. Quotes may
// start anywhere in a word (VAR="a b" is one word).
WordStatus nextWord(const QByteArray& text, qsizetype& pos, QByteArray& word)
{
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
    if (pos >= text.size())
        return WordStatus::end;
    // Cleared only once a word is known to start. The word can still come out empty, as a bare
    // pair of quotes counts as one.
    word.clear();
    char quote = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        if (!quote && isBlank(c))
            break;
        ++pos;
        // Checked before the quotes, so escapes work inside both kinds and an escaped quote
        // neither opens nor closes anything.
        if (c == '\\') {
            if (pos >= text.size() || !unescape(text, pos, word))
                return WordStatus::invalid;
        } else if (quote && c == quote) {
            quote = 0;
        } else if (!quote && (c == '"' || c == '\'')) {
            quote = c;
        } else {
            word += c;
        }
    }
    // Text that runs out inside an open quote is an error, not a word.
    return quote ? WordStatus::invalid : WordStatus::word;
}

QString userName()
{
    // The password database comes first, and USER serves only when it has no entry. The entry is
    // in storage the library reuses, so the name is copied out at once.
    if (const passwd* entry = ::getpwuid(::getuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

// Resolves the %-specifiers systemd offers in Environment= for a user unit; nothing for an unknown
// one, which makes systemd drop the assignment.
std::optional<QByteArray> expandSpecifiers(const QByteArray& word, const QString& label)
{
    QByteArray out;
    // Works on a word that is already split and unquoted, so a home folder with a space in it
    // stays within one value. Inserted text is not scanned again: %%h gives a literal %h.
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (word[i] != '%') {
            out += word[i];
            continue;
        }
        // A lone % at the end of the word names no specifier.
        if (++i >= word.size())
            return std::nullopt;
        switch (word[i]) {
        case '%':
            out += '%';
            break;
        case 'h':
            out += QDir::homePath().toUtf8();
            break;
        case 'u':
            out += userName().toUtf8();
            break;
        case 'U':
            out += QByteArray::number(::getuid());
            break;
        case 't':
            out += qgetenv("XDG_RUNTIME_DIR");
            break;
        case 'H':
            out += QSysInfo::machineHostName().toUtf8();
            break;
        case 'n':
            out += (label + QStringLiteral(".service")).toUtf8();
            break;
        case 'N':
        case 'p':
            out += label.toUtf8();
            break;
        default:
            return std::nullopt;
        }
    }
    return out;
}

// ASCII letters, digits and underscores, not starting with a digit.
bool isVariableName(const QByteArray& name)
{
    if (name.isEmpty() || (name[0] >= '0' && name[0] <= '9'))
        return false;
    for (char c : name) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return true;
}

void applyEnvironmentLine(const QByteArray& value, const QString& label, QMap<QString, QString>& environment)
{
    // An empty assignment drops everything collected so far, including what earlier lines set.
    if (value.isEmpty()) {
        environment.clear();
        return;
    }
    qsizetype pos = 0;
    QByteArray word;
    for (;;) {
        const WordStatus status = nextWord(value, pos, word);
        if (status == WordStatus::end)
            return;
        // Like systemd, a syntax error ends the line; assignments before it stay.
        if (status == WordStatus::invalid)
            return;
        const auto expanded = expandSpecifiers(word, label);
        // Only this assignment is lost; unlike a syntax error, it lets the rest of the line go on.
        if (!expanded)
            continue;
        // Splits at the first equals sign, so A=b=c sets A to b=c. A word that has none, or starts
        // with one, is skipped.
        const qsizetype equals = expanded->indexOf('=');
        if (equals <= 0 || !isVariableName(expanded->left(equals)))
            continue;
        // Replaces an earlier value of the same name, so the last assignment wins.
        environment.insert(QString::fromUtf8(expanded->left(equals)),
                           QString::fromUtf8(expanded->mid(equals + 1)));
    }
}

// The unit file's logical lines: a line ending in a backslash goes on in the next one.
QList<QByteArray> logicalLines(const QByteArray& text)
{
    QList<QByteArray> lines;
    QByteArray pending;
    bool continuing = false;
    for (QByteArray line : text.split('\n')) {
        // Must come before the backslash test, or a line with a Windows ending would never count
        // as continued.
        if (line.endsWith('\r'))
            line.chop(1);
        // Comment lines inside a continued line are left out without ending it.
        if (continuing) {
            const QByteArray trimmed = line.trimmed();
            if (trimmed.startsWith('#') || trimmed.startsWith(';'))
                continue;
        }
        if (line.endsWith('\\')) {
            line.chop(1);
            // The space keeps words apart: "A=1\" followed by "B=2" joins to "A=1 B=2", two
            // assignments.
            pending += line + ' ';
            continuing = true;
            continue;
        }
        lines.append(pending + line);
        pending.clear();
        continuing = false;
    }
    // The text ended on a continued line; keep what was gathered.
    if (!pending.isEmpty())
        lines.append(pending);
    return lines;
}

QMap<QString, QString> commandEnvironment()
{
    // systemctl --user finds the user's service manager through these; nothing else is passed on.
    QMap<QString, QString> environment;
    // Variables that are not set are left out instead of being passed on empty.
    for (const char* name : {"HOME", "USER", "LOGNAME", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS"}) {
        if (qEnvironmentVariableIsSet(name))
            environment.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
    }
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    return environment;
}

} // namespace

SystemdServiceManager::SystemdServiceManager(QString label, QObject* parent)
    : ServiceManager(parent),
      m_label(label.isEmpty() ? QString::fromLatin1(BuildSettings::kLaunchAgentLabel) : std::move(label))
{}

QString SystemdServiceManager::unitPath() const
{
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset, empty or relative XDG_CONFIG_HOME falls back to ~/.config.
    if (!QDir::isAbsolutePath(configHome))
        configHome = QDir::homePath() + QStringLiteral("/.config");
    return configHome + QStringLiteral("/systemd/user/") + m_label + QStringLiteral(".service");
}

// Looks only for the file; whether systemd has loaded or started the unit is not asked.
bool SystemdServiceManager::isInstalled() const
{
    return QFileInfo(unitPath()).isFile();
}

QMap<QString, QString> SystemdServiceManager::environment() const
{
    QFile file(unitPath());
    // No readable unit file gives an empty map, the same as a unit that sets nothing.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A unit file is small; anything bigger than this is not one we should act on.
    constexpr qint64 kMaxUnitSize = 1 << 20;
    return parseEnvironment(file.read(kMaxUnitSize), m_label);
}

QMap<QString, QString> SystemdServiceManager::parseEnvironment(const QByteArray& unitText,
                                                               const QString& label)
{
    QMap<QString, QString> environment;
    QByteArray section;
    for (const QByteArray& raw : logicalLines(unitText)) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#') || line.startsWith(';'))
            continue;
        if (line.startsWith('[')) {
            // A header without its closing bracket leaves no current section, so assignments below
            // it are ignored until the next proper header.
            section = line.endsWith(']') ? line.mid(1, line.size() - 2) : QByteArray();
            continue;
        }
        // Blanks around the equals sign are allowed, and only the first one splits the line; those
        // in the value are left for the assignments.
        const qsizetype equals = line.indexOf('=');
        if (section != "Service" || equals < 0 || line.left(equals).trimmed() != "Environment")
            continue;
        applyEnvironmentLine(line.mid(equals + 1).trimmed(), label, environment);
    }
    return environment;
}

void SystemdServiceManager::restart(QObject* context, RestartCallback done)
{
    ProcessSpec spec;
    const QString systemctl = QStandardPaths::findExecutable(QStringLiteral("systemctl"));
    // The lookup uses the app's own PATH. If it finds nothing, the bare name is still handed on,
    // so the launcher deals with the failure and no separate error path is needed here.
    spec.program = systemctl.isEmpty() ? QStringLiteral("systemctl") : systemctl;
    spec.arguments = {QStringLiteral("--user"), QStringLiteral("restart"),
                      m_label + QStringLiteral(".service")};
    spec.environment = commandEnvironment();
    ProcessLauncher::shared().run(spec, context, std::move(done));
}
