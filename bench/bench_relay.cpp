// What sealing costs a request to a home base behind the relay.
//
// - A whole small GET through the app's HTTP client and its sealing, with the relay's key in a
//   real Secret Service (scripts/bench runs a private one, as scripts/test does), beside the same
//   GET unsealed through the same loopback relay to the same home base. Goal: at most 1.3 ×.
// - The sealing work alone on a 1 MiB body (envelope, base64, seal; then open, parse, base64
//   back) beside AES-GCM seal + open and base64 encode + decode of that body, and one sealed socket
//   frame of 1 KiB each way beside the same raw calls.
#include "Alternation.h"

#include "core/E2EURLProtocol.h"
#include "core/RelaySealing.h"
#include "core/SealedSocket.h"
#include "core/SecretStore.h"
#include "platform/Crypto.h"
#include "platform/KeychainBackend.h"
#include "support/FakeHomeBase.h"
#include "support/FakeRelay.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace {

const QString kN = QStringLiteral("abcdefghijklmnopqrstuvwx");
const QString kSealedRelay = QStringLiteral("BenchSealedRelay01");
const QString kPlainRelay = QStringLiteral("BenchPlainRelay001");

QByteArray key()
{
    return Crypto::randomBytes(Crypto::kKeySize).value();
}

QString base64Url(const QByteArray& bytes)
{
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// A home base behind a relay on loopback, the relay holding the key of one relay id.
struct Peers
{
    FakeHomeBase home;
    FakeRelay relay{home};
    QByteArray sealedKey = key();
    bool keyStored = false;

    Peers()
    {
        home.reply("GET", "/about", FakeReply::ok(R"({"name":"Bench","version":"1"})"));
        relay.setKey(kSealedRelay, sealedKey);
        // The app keeps what it read from the Secret Service; the first request reads it.
        setSecretCacheEnabled(true);
        writeSecret(QStringLiteral("relay.") + kSealedRelay + QStringLiteral(".e2e"), base64Url(sealedKey));
        setSecretCacheEnabled(false);
        keyStored = relayKey(kSealedRelay) == sealedKey;
        setSecretCacheEnabled(true);
    }
    ~Peers() { writeSecret(QStringLiteral("relay.") + kSealedRelay + QStringLiteral(".e2e"), QString()); }
};

Peers& peers()
{
    static Peers* const made = new Peers;
    return *made;
}

// Sends a GET through the app's client and waits for its answer; true for a 200.
bool get(const QUrl& url)
{
    HttpRequest request;
    request.url = url;
    request.bearerToken = QStringLiteral("bench-token");
    QEventLoop loop;
    bool ok = false;
    HttpClient::shared().send(request, &loop, [&](const HttpResult& result) {
        ok = result.ok() && result.value().status == 200;
        loop.quit();
    });
    loop.exec();
    return ok;
}

void BM_SealedGetThroughRelay(benchmark::State& state)
{
    Peers& p = peers();
    if (!p.keyStored) {
        state.SkipWithError("no Secret Service to keep the key: run under scripts/bench");
        return;
    }
    const QUrl sealed = p.relay.url(kSealedRelay, "/about");
    const QUrl plain = p.relay.url(kPlainRelay, "/about");
    bool ok = true;
    bench::alternate(
        state, "relay: small GET, sealed vs unsealed", 1.3, [&] { ok = get(plain) && ok; },
        [&] { ok = get(sealed) && ok; });
    if (!ok)
        state.SkipWithError("a GET failed");
}

// What the home base would send back for request kN: a 200 with the body as given.
HttpResponse sealedAnswer(const QByteArray& key, const QByteArray& body)
{
    const QJsonObject answer{{QStringLiteral("status"), 200},
                             {QStringLiteral("headers"), QJsonObject{{"Content-Type", "application/json"}}},
                             {QStringLiteral("body"), QString::fromLatin1(body.toBase64())}};
    HttpResponse relay;
    relay.status = 200;
    relay.headers.set("Content-Type", "application/octet-stream");
    relay.body = Crypto::seal(key, QJsonDocument(answer).toJson(QJsonDocument::Compact),
                              QByteArray(QByteArray("tv-e2e1 res ") + kN.toLatin1()))
                     .value();
    return relay;
}

void BM_SealingWork1MiB(benchmark::State& state)
{
    const QByteArray k = key();
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(QStringLiteral("https://relay.example/b/AbCdEfGh12345678/sessions/c1/messages"));
    request.bearerToken = QStringLiteral("token");
    request.headers.set("Content-Type", "application/json");
    request.body = Crypto::randomBytes(1 << 20).value();
    const HttpResult relayAnswer = sealedAnswer(k, request.body);
    const QByteArray aad = "tv-e2e1 req";
    bool ok = true;
    bench::alternate(
        state, "relay: sealing a 1 MiB request and answer", 1.5,
        [&] {
            const QByteArray b64 = request.body.toBase64();
            const auto sealed = Crypto::seal(k, request.body, aad);
            const auto opened = sealed ? Crypto::open(k, *sealed, aad) : std::nullopt;
            const QByteArray back = QByteArray::fromBase64(b64);
            ok = ok && opened && back.size() == request.body.size();
            benchmark::DoNotOptimize(back.constData());
        },
        [&] {
            const NetResult<QByteArray> sealed =
                E2EURLProtocol::sealRequest(request, QStringLiteral("/sessions/c1/messages"), k, kN);
            const HttpResult answer = E2EURLProtocol::finish(relayAnswer, k, kN, request);
            ok = ok && sealed.ok() && answer.ok() && answer.value().body.size() == request.body.size();
            benchmark::DoNotOptimize(answer);
        });
    if (!ok)
        state.SkipWithError("round trip failed");
}

void BM_SealedSocketFrame1KiB(benchmark::State& state)
{
    const QByteArray k = key();
    const QByteArray text(1024, 'x');
    const QByteArray aad = "tv-e2e1 up abcdefghijklmnopqrstuvwx 0";
    quint64 seq = 0;
    bool ok = true;
    bench::alternate(
        state, "relay: one sealed 1 KiB socket frame", 2.0,
        [&] {
            const auto sealed = Crypto::seal(k, text, aad);
            const QByteArray b64 = sealed ? sealed->toBase64() : QByteArray();
            const auto opened = Crypto::open(k, QByteArray::fromBase64(b64), aad);
            ok = ok && opened && opened->size() == text.size();
        },
        [&] {
            const NetResult<QString> frame = SealedSocket::sealFrame(text, k, "up", kN, seq);
            const auto combined = frame.ok()
                                      ? SealedSocket::decodeFrame(WebSocketMessage::fromText(frame.value()))
                                      : std::nullopt;
            const auto opened = combined ? SealedSocket::openFrame(*combined, k, "up", kN, seq)
                                         : NetResult<QByteArray>(NetError::make(NetError::Code::unknown));
            ok = ok && opened.ok() && opened.value().size() == text.size();
            ++seq;
        });
    if (!ok)
        state.SkipWithError("round trip failed");
}

} // namespace

BENCHMARK(BM_SealedGetThroughRelay)
    ->Iterations(200)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SealingWork1MiB)->Iterations(50)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SealedSocketFrame1KiB)
    ->Iterations(2000)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    E2EURLProtocol::registerClass();
    // A first GET each way, so that TLS session set-up and the first key read count against neither.
    get(peers().relay.url(kPlainRelay, "/about"));
    get(peers().relay.url(kSealedRelay, "/about"));
    const int rc = bench::run(argc, argv);
    delete &peers();
    return rc;
}
