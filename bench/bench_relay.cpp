// The relay's sealing overhead beside the raw work on the same bytes. A sealed request round trip
// (envelope, base64, seal; then open, parse, base64 back) of a 1 MiB body next to AES-GCM seal +
// open plus base64 encode + decode of that body; and one sealed socket frame of 1 KiB each way
// next to the same raw calls.
#include "core/E2EURLProtocol.h"
#include "core/SealedSocket.h"
#include "platform/Crypto.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

const QString kN = QStringLiteral("abcdefghijklmnopqrstuvwx");

QByteArray key()
{
    return Crypto::randomBytes(Crypto::kKeySize).value();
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

void BM_SealedRequestRoundTrip(benchmark::State& state)
{
    const QByteArray k = key();
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(QStringLiteral("https://relay.example/b/AbCdEfGh12345678/sessions/c1/messages"));
    request.bearerToken = QStringLiteral("token");
    request.headers.set("Content-Type", "application/json");
    request.body = Crypto::randomBytes(state.range(0)).value();
    const HttpResult relayAnswer = sealedAnswer(k, request.body);

    for (auto _ : state) {
        const NetResult<QByteArray> sealed =
            E2EURLProtocol::sealRequest(request, QStringLiteral("/sessions/c1/messages"), k, kN);
        const HttpResult answer = E2EURLProtocol::finish(relayAnswer, k, kN, request);
        if (!sealed.ok() || !answer.ok() || answer.value().body.size() != request.body.size()) {
            state.SkipWithError("round trip failed");
            break;
        }
        benchmark::DoNotOptimize(sealed.value().constData());
        benchmark::DoNotOptimize(answer.value().body.constData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * 2);
}

void BM_RawRequestWork(benchmark::State& state)
{
    const QByteArray k = key();
    const QByteArray body = Crypto::randomBytes(state.range(0)).value();
    const QByteArray aad = "tv-e2e1 req";
    for (auto _ : state) {
        const QByteArray b64 = body.toBase64();
        const auto sealed = Crypto::seal(k, body, aad);
        const auto opened = sealed ? Crypto::open(k, *sealed, aad) : std::nullopt;
        const QByteArray back = QByteArray::fromBase64(b64);
        if (!opened || back.size() != body.size()) {
            state.SkipWithError("round trip failed");
            break;
        }
        benchmark::DoNotOptimize(opened->constData());
        benchmark::DoNotOptimize(back.constData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * 2);
}

void BM_SealedSocketFrame(benchmark::State& state)
{
    const QByteArray k = key();
    const QByteArray text(state.range(0), 'x');
    quint64 seq = 0;
    for (auto _ : state) {
        const NetResult<QString> frame = SealedSocket::sealFrame(text, k, "up", kN, seq);
        const auto combined =
            frame.ok() ? SealedSocket::decodeFrame(WebSocketMessage::fromText(frame.value())) : std::nullopt;
        const auto opened = combined ? SealedSocket::openFrame(*combined, k, "up", kN, seq)
                                     : NetResult<QByteArray>(NetError::make(NetError::Code::unknown));
        if (!opened.ok() || opened.value().size() != text.size()) {
            state.SkipWithError("round trip failed");
            break;
        }
        benchmark::DoNotOptimize(opened.value().constData());
        ++seq;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * 2);
}

void BM_RawFrameWork(benchmark::State& state)
{
    const QByteArray k = key();
    const QByteArray text(state.range(0), 'x');
    const QByteArray aad = "tv-e2e1 up abcdefghijklmnopqrstuvwx 0";
    for (auto _ : state) {
        const auto sealed = Crypto::seal(k, text, aad);
        const QByteArray b64 = sealed ? sealed->toBase64() : QByteArray();
        const auto opened = Crypto::open(k, QByteArray::fromBase64(b64), aad);
        if (!opened || opened->size() != text.size()) {
            state.SkipWithError("round trip failed");
            break;
        }
        benchmark::DoNotOptimize(opened->constData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * 2);
}

} // namespace

BENCHMARK(BM_SealedRequestRoundTrip)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawRequestWork)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SealedSocketFrame)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawFrameWork)->Arg(1024)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
