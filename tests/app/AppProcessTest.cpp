// Starts the real Dunmere executable, as the desktop would, in a temporary home.
#include "core/LocalHomeBase.h"
#include "platform/AppPaths.h"
#include "platform/AutostartLoginItem.h"
#include "platform/KeyValueStore.h"
#include "platform/LinkInbox.h"
#include "platform/LocalSocketPath.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

#include <elf.h>

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

// Stands in for the server runtime: notes each start and each SIGTERM in the server's data folder,
// and otherwise waits to be stopped.
const QByteArray kFakeRuntime = R"(#!/bin/sh
echo "$$" >> "$TARNVALE_DATA/fake-runtime.starts"
trap 'echo stopped >> "$TARNVALE_DATA/fake-runtime.stops"; kill "$child" 2>/dev/null; exit 0' TERM
sleep 600 &
child=$!
wait "$child"
)";

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

// The libraries an ELF file names as needed (its DT_NEEDED entries), in order; nothing when the file
// is not a 64-bit ELF file with a dynamic section.
QByteArrayList neededLibraries(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = file.size();
    const uchar* data = file.map(0, size);
    if (!data || size < qint64(sizeof(Elf64_Ehdr)))
        return {};
    const auto within = [size](quint64 offset, quint64 length) {
        return offset <= quint64(size) && length <= quint64(size) - offset;
    };
    Elf64_Ehdr header;
    std::memcpy(&header, data, sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_shentsize != sizeof(Elf64_Shdr) ||
        !within(header.e_shoff, quint64(header.e_shnum) * sizeof(Elf64_Shdr)))
        return {};
    const auto section = [&](quint64 index) {
        Elf64_Shdr found;
        std::memcpy(&found, data + header.e_shoff + index * sizeof(Elf64_Shdr), sizeof found);
        return found;
    };
    QByteArrayList needed;
    for (quint64 i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr dynamic = section(i);
        if (dynamic.sh_type != SHT_DYNAMIC || dynamic.sh_link >= header.e_shnum)
            continue;
        const Elf64_Shdr strings = section(dynamic.sh_link);
        if (!within(dynamic.sh_offset, dynamic.sh_size) || !within(strings.sh_offset, strings.sh_size))
            return {};
        for (quint64 at = 0; at + sizeof(Elf64_Dyn) <= dynamic.sh_size; at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry;
            std::memcpy(&entry, data + dynamic.sh_offset + at, sizeof entry);
            if (entry.d_tag == DT_NULL)
                break;
            if (entry.d_tag != DT_NEEDED || entry.d_un.d_val >= strings.sh_size)
                continue;
            const auto* name = reinterpret_cast<const char*>(data + strings.sh_offset + entry.d_un.d_val);
            needed.append(
                QByteArray(name, qsizetype(qstrnlen(name, size_t(strings.sh_size - entry.d_un.d_val)))));
        }
    }
    return needed;
}

// A port nothing listens on, so the app's polls fail at once instead of reaching a real server.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

class AppProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The app as installed: the executable with the runtime beside it and the server folder
        // in ../share/dunmere/homebase.
        const QString bin = m_home.path() + QStringLiteral("/prefix/bin");
        ASSERT_TRUE(QDir().mkpath(bin));
        m_executable = bin + QStringLiteral("/Dunmere");
        // A hard link keeps the executable's own folder ours (a symbolic one would resolve back to
        // the build folder); a copy where the two folders are on different file systems.
        const QByteArray built = QFile::encodeName(QStringLiteral(DUNMERE_EXECUTABLE));
        if (::link(built.constData(), QFile::encodeName(m_executable).constData()) != 0) {
            ASSERT_TRUE(QFile::copy(QStringLiteral(DUNMERE_EXECUTABLE), m_executable));
        }
        const QString runtime = bin + QStringLiteral("/node");
        ASSERT_TRUE(writeFile(runtime, kFakeRuntime));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(
            writeFile(m_home.path() + QStringLiteral("/prefix/share/dunmere/homebase/src/index.js"), ""));

        // A notes folder is chosen, so the app starts its built-in server at launch.
        KeyValueStore::standard().setValue(QStringLiteral("vaultPath"), m_home.path());
        KeyValueStore::standard().setValue(QStringLiteral("port"), qint64(closedPort()));
        m_dataDir = LocalHomeBase::builtInDataDirectory();
        ASSERT_TRUE(AppPaths::ensurePrivateDir(m_dataDir).ok);
        // What the app and its server do shows in files; the waits look again on every tick and
        // return as soon as they see it.
        m_tick.start(50);
    }

    void TearDown() override
    {
        for (QProcess* process : {&m_app, &m_second}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
        // The stand-in server never outlives the test.
        if (lines(stops()) >= lines(starts()))
            return;
        for (const QByteArray& pid : readAll(starts()).split('\n')) {
            if (!pid.trimmed().isEmpty())
                ::kill(pid.trimmed().toInt(), SIGKILL);
        }
    }

    void start(QProcess& process, const QStringList& arguments = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The app keeps secrets in the session's keyring: only the test script's throwaway session
        // may receive them, never the keyring of whoever runs the tests.
        if (qEnvironmentVariable("DUNMERE_SECRET_SERVICE") != QStringLiteral("1"))
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                               QStringLiteral("unix:path=") + m_home.path() + QStringLiteral("/no-bus"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(m_executable, arguments);
    }

    static bool finished(QProcess& process)
    {
        return waitUntil([&process] { return process.state() == QProcess::NotRunning; }, 15000);
    }

    QString starts() const { return m_dataDir + QStringLiteral("/fake-runtime.starts"); }
    QString stops() const { return m_dataDir + QStringLiteral("/fake-runtime.stops"); }
    int lines(const QString& path) const { return int(readAll(path).count('\n')); }

    TempHome m_home;
    QString m_executable;
    QString m_dataDir;
    QTimer m_tick;
    QProcess m_app;
    QProcess m_second;
};

} // namespace

TEST_F(AppProcessTest, StartsItsServerHandsOverLaterLaunchesAndQuitsCleanlyOnSigterm)
{
    const QByteArray secret = "s3cret-t0ken";
    start(m_app, {QStringLiteral("tarnvales://pair?relay=relay.example&id=abc&token=") +
                  QString::fromLatin1(secret)});
    ASSERT_TRUE(m_app.waitForStarted(5000));

    // Up: the built-in server was started, and the app listens for later launches.
    ASSERT_TRUE(waitUntil([&] { return lines(starts()) == 1; }, 15000)) << "the server was not started";
    const QString inbox = LocalSocketPath::forName(LinkInbox::defaultName());
    EXPECT_TRUE(QFileInfo::exists(inbox));
    EXPECT_EQ(m_app.state(), QProcess::Running);

    // The web engine is loaded with the first page shown, the audio stack with the first voice use
    // and QtPdf with the first scan, not at start: linked in, they would set up OpenGL and map a
    // score of libraries on every launch.
    const QByteArray maps = readAll(QStringLiteral("/proc/%1/maps").arg(m_app.processId()));
    EXPECT_FALSE(maps.isEmpty());
    EXPECT_FALSE(maps.contains("libQt6WebEngineCore")) << "the web engine was loaded at start";
    for (const char* audio : {"dunmere_audio", "libQt6Multimedia", "libQt6TextToSpeech", "libpocketsphinx"})
        EXPECT_FALSE(maps.contains(audio)) << audio << " was loaded at start";
    for (const char* pdf : {"dunmere_pdf", "libQt6Pdf", "libopenjp2"})
        EXPECT_FALSE(maps.contains(pdf)) << pdf << " was loaded at start";
    // Nor the calendar's parser, the terminal's emulator or the QR encoder before their first use.
    for (const char* onFirstUse :
         {"dunmere_calendar", "libical", "dunmere_terminal", "libvterm", "dunmere_qrcode", "libqrencode"})
        EXPECT_FALSE(maps.contains(onFirstUse)) << onFirstUse << " was loaded at start";
    // Nothing seals or opens before the first frame, and random bytes come from the kernel.
    for (const char* cipher : {"dunmere_crypto", "libcrypto.so"})
        EXPECT_FALSE(maps.contains(cipher)) << cipher << " was loaded at start";

    // The link given on the command line is not left readable there.
    const QByteArray commandLine = readAll(QStringLiteral("/proc/%1/cmdline").arg(m_app.processId()));
    EXPECT_FALSE(commandLine.isEmpty());
    EXPECT_FALSE(commandLine.contains(secret));

    // First launch: registered to open at login. The server's start is asked for first, so on a busy
    // machine it may say it is up before the app has written the entry.
    EXPECT_TRUE(waitUntil([] { return QFileInfo::exists(AutostartLoginItem::entryPath()); }, 15000));

    // A second launch hands over to the running app and exits; no second server starts.
    start(m_second);
    ASSERT_TRUE(finished(m_second));
    EXPECT_EQ(m_second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_second.exitCode(), 0);
    EXPECT_EQ(m_app.state(), QProcess::Running);
    EXPECT_EQ(lines(starts()), 1);

    // SIGTERM: the normal quit path, which stops the built-in server, and a clean exit.
    ASSERT_EQ(::kill(pid_t(m_app.processId()), SIGTERM), 0);
    ASSERT_TRUE(finished(m_app));
    EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_app.exitCode(), 0);
    ASSERT_TRUE(waitUntil([&] { return lines(stops()) == 1; }, 15000)) << "the server got no stop";
    EXPECT_EQ(lines(starts()), 1);
}

// What is loaded on first use is not named as needed either: the dynamic loader would map it (and
// everything it needs) before main. The keychain is first read on a worker thread soon after start,
// so its libraries are checked here rather than in a running app.
TEST(AppExecutables, NeedNoLibraryThatIsLoadedOnFirstUse)
{
    for (const char* executable : {DUNMERE_EXECUTABLE, DUNMERE_WIDGET_EXECUTABLE}) {
        SCOPED_TRACE(executable);
        const QByteArrayList needed = neededLibraries(QString::fromUtf8(executable));
        // Read right: Qt is there.
        EXPECT_TRUE(needed.contains("libQt6Core.so.6")) << needed.join(' ').toStdString();
        for (const QByteArray& library : needed) {
            for (const char* loadedLater :
                 {"libcrypto", "libssl", "libsecret", "libgio", "libgobject", "libical", "libvterm",
                  "libqrencode", "libQt6Multimedia", "libQt6Pdf", "libQt6WebEngine", "libQt6Network",
                  "libQt6WebSockets", "libkrb5", "libgssapi"})
                EXPECT_FALSE(library.startsWith(loadedLater)) << library.toStdString();
        }
    }
}

TEST_F(AppProcessTest, SigintQuitsTheSameWay)
{
    start(m_app);
    ASSERT_TRUE(m_app.waitForStarted(5000));
    ASSERT_TRUE(waitUntil([&] { return lines(starts()) == 1; }, 15000));
    ASSERT_EQ(::kill(pid_t(m_app.processId()), SIGINT), 0);
    ASSERT_TRUE(finished(m_app));
    EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_app.exitCode(), 0);
    ASSERT_TRUE(waitUntil([&] { return lines(stops()) == 1; }, 15000));
}
