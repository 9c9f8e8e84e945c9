// The stand-in for the built-in home base's runtime in bench_launch: the app launches it as it
// launches its server (the runtime beside the executable, the server's entry file as its argument,
// the environment BuiltInService gives it), and it serves the fake home base of the tests on the
// PORT of that environment: /about, and /sessions with a few chats; anything else "{}".
//
// As soon as it listens it writes, to "standin-listening" in its data folder (TARNVALE_DATA), the
// monotonic clock's time in nanoseconds and its process id, so that the bench can time the launch
// to its listening and end it. It ends by itself once its parent (TARNVALE_PARENT_PID) is gone.
#include "support/FakeHomeBase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

const QByteArray kStandInAbout =
    R"({"name":"Desk","features":{"mission":false,"grok":false,"browser":false,"usage":false},"models":[]})";
const QByteArray kStandInSessions = R"({"sessions":[{"id":"s1","kind":"claude","title":"Plan the release"},)"
                                    R"({"id":"s2","kind":"claude","title":"Fix the flaky login test"},)"
                                    R"({"id":"s3","kind":"claude","title":"Write the changelog"},)"
                                    R"({"id":"s4","kind":"claude","title":"Review the parser"},)"
                                    R"({"id":"s5","kind":"claude","title":"Tidy the build"}]})";

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bool portOk = false;
    const int port = qEnvironmentVariableIntValue("PORT", &portOk);
    const QString data = qEnvironmentVariable("TARNVALE_DATA");
    if (!portOk || port < 1 || port > 65535 || data.isEmpty()) {
        std::fputs("homebase_standin: PORT and TARNVALE_DATA must be set\n", stderr);
        return 2;
    }

    FakeHomeBase server;
    server.reply("GET", "/about", FakeReply::ok(kStandInAbout));
    server.reply("GET", "/sessions", FakeReply::ok(kStandInSessions));
    server.setDefaultReply(FakeReply::ok("{}"));
    if (!server.listenOn(quint16(port))) {
        std::fprintf(stderr, "homebase_standin: cannot listen on port %d\n", port);
        return 1;
    }
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    QFile note(QDir(data).filePath(QStringLiteral("standin-listening")));
    if (note.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        note.write(QByteArray::number(qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec) + ' ' +
                   QByteArray::number(qint64(::getpid())) + '\n');
        note.close();
    }

    bool parentOk = false;
    const qint64 parent = qEnvironmentVariableIntValue("TARNVALE_PARENT_PID", &parentOk);
    QTimer parentWatch;
    if (parentOk && parent > 0) {
        QObject::connect(&parentWatch, &QTimer::timeout, &app, [parent] {
            if (::kill(pid_t(parent), 0) != 0 && errno == ESRCH)
                QCoreApplication::quit();
        });
        parentWatch.start(250);
    }
    return QCoreApplication::exec();
}
