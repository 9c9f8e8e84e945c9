// Voice calls through the real microphone and speaker of the suite's private sound server (see
// scripts/test), with the desktop's devices as the app gets them, against the fake home base.
#include "panes/VoiceCall.h"

#include "platform/AudioConverter.h"
#include "platform/AudioFormat.h"
#include "platform/VoiceDevices.h"
#include "support/FakeHomeBase.h"
#include "support/SoundServer.h"
#include "support/Wait.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMediaDevices>

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr char kDevicesPath[] = "/voice/chat-1";
// The microphone runs at 48 kHz: a tap of 2048 frames is 1,024 samples on the wire.
constexpr qsizetype kTapSamples = 1024;
// Real devices under a loaded machine: generous caps; every wait ends as soon as it holds.
constexpr int kDeviceWaitMs = 20000;
// The correlation of loudness over time that counts as the same speech: the echo canceller's
// noise suppression and the sound server's buffering under load bend it a little; other audio, or
// silence, stays far below.
constexpr double kMatches = 0.7;

const Clip& phrase()
{
    static const Clip clip = spoken(QStringLiteral("hello world"));
    return clip;
}

// The 16-bit samples of an append frame; nothing for any other frame.
std::optional<QByteArray> appended(const FakeFrame& frame)
{
    const QJsonObject object = QJsonDocument::fromJson(frame.data).object();
    if (object.value(QLatin1String("type")).toString() != u"input_audio_buffer.append")
        return std::nullopt;
    return QByteArray::fromBase64(object.value(QLatin1String("audio")).toString().toLatin1());
}

std::vector<qint16> samplesOf(const QByteArray& bytes)
{
    std::vector<qint16> out(size_t(bytes.size()) / 2);
    std::memcpy(out.data(), bytes.constData(), out.size() * 2);
    return out;
}

class VoiceCallOnTheSoundServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const QString why = SoundServer::unavailable(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        if (phrase().samples.empty())
            GTEST_SKIP() << "espeak-ng is not installed";
        QObject::connect(&server, &FakeHomeBase::socketClosed, &server, [this](const QByteArray& path) {
            if (path == kDevicesPath)
                closedAfter = server.frames(kDevicesPath).size();
        });
    }
    void TearDown() override
    {
        // Whatever a test took away from the suite's sound server is back for the next.
        if (!IsSkipped()) {
            EXPECT_TRUE(SoundServer::restoreSources());
        }
    }

    // Starts a call and waits until the microphone's audio reaches the home base; live unless the
    // call is to stay connecting.
    void callAndHear(bool live = true)
    {
        const qsizetype before = appends();
        call.start(server.wsUrl(kDevicesPath), QStringLiteral("tok"));
        ASSERT_TRUE(waitUntil([&] { return !server.sockets(kDevicesPath).isEmpty(); }, kDeviceWaitMs));
        if (live) {
            server.sendText(kDevicesPath, QStringLiteral(R"({"type":"call.ready"})"));
            ASSERT_TRUE(waitUntil([&] { return call.phase() == VoiceCall::Phase::live; }));
        }
        ASSERT_TRUE(waitUntil([&] { return appends() > before; }, kDeviceWaitMs)) << "no microphone audio";
    }
    qsizetype appends() const
    {
        qsizetype count = 0;
        for (const FakeFrame& frame : server.frames(kDevicesPath))
            count += appended(frame).has_value();
        return count;
    }

    FakeHomeBase server;
    VoiceCall call;
    qsizetype closedAfter = -1;
};

TEST_F(VoiceCallOnTheSoundServer, TheSpokenPhraseGoesUpWholeAndItsTailBeforeTheHangUp)
{
    callAndHear();
    {
        ClipPlayer mouth(SoundServer::output(SoundServer::kMouth), phrase());
        ASSERT_TRUE(waitUntil([&] { return mouth.done(); }, kDeviceWaitMs));
        ASSERT_FALSE(mouth.failed());
    }
    // Half a second after the phrase left for the device, it has passed the sound server's buffers
    // and the microphone.
    const qsizetype afterPhrase = appends();
    ASSERT_TRUE(waitUntil([&] { return appends() >= afterPhrase + 12; }, kDeviceWaitMs));

    call.hangUp();
    ASSERT_TRUE(waitUntil([&] { return closedAfter >= 0; }, kDeviceWaitMs));
    const QList<FakeFrame> frames = server.frames(kDevicesPath);
    ASSERT_GE(frames.size(), 3);
    // Everything came before the socket closed, the hang-up frame last.
    EXPECT_EQ(closedAfter, frames.size());
    EXPECT_EQ(frames.last().text(), u"{\"type\":\"call.hangup\"}");

    // Each tap left whole in its own frame; the last append, the tail flushed at hang-up, holds
    // less than a tap.
    QByteArray uplink;
    for (qsizetype i = 0; i + 1 < frames.size(); ++i) {
        const std::optional<QByteArray> pcm = appended(frames[i]);
        ASSERT_TRUE(pcm) << frames[i].text().toStdString();
        if (i + 2 < frames.size())
            EXPECT_EQ(pcm->size() / 2, kTapSamples) << "frame " << i;
        else
            EXPECT_LT(pcm->size() / 2, kTapSamples) << "the tail";
        uplink += *pcm;
    }

    // The home base heard the phrase: its loudness over time follows the spoken clip.
    const EnvelopeMatch match = matchEnvelope(samplesOf(uplink), 24000, phrase());
    EXPECT_GT(match.correlation, kMatches) << "at " << match.offsetSeconds << " s";
}

TEST_F(VoiceCallOnTheSoundServer, ReplyAudioPlaysOnTheSpeaker)
{
    ClipRecorder speaker(SoundServer::input(SoundServer::kSpeakerHeard));
    ASSERT_TRUE(waitUntil([&] { return !speaker.samples().empty(); }, kDeviceWaitMs)) << "nothing heard";
    callAndHear();

    // The reply the home base sends: the phrase at the wire rate, in deltas of 100 ms.
    std::unique_ptr<AudioConverter> converter =
        VoiceDevices::system().converter({phrase().rate, 1, AudioFormat::Sample::int16}, 24000);
    ASSERT_TRUE(converter);
    QByteArray reply;
    const QByteArray clip = phrase().bytes();
    ASSERT_TRUE(converter->convert(clip.constData(), clip.size(), reply));
    converter->flush(reply);
    const size_t heardBefore = speaker.samples().size();
    constexpr qsizetype kDelta = 2400 * 2;
    for (qsizetype at = 0; at < reply.size(); at += kDelta) {
        server.sendText(kDevicesPath, QStringLiteral(R"({"type":"response.audio.delta","delta":"%1"})")
                                          .arg(QString::fromLatin1(reply.mid(at, kDelta).toBase64())));
    }
    ASSERT_TRUE(waitUntil([&] { return call.talking(); }));

    // Once the speaker has had time for all of it and half a second more, the reply is among what
    // it played.
    const size_t replySamples = size_t(reply.size() / 2);
    ASSERT_TRUE(waitUntil(
        [&] { return speaker.samples().size() >= heardBefore + replySamples + ClipRecorder::kRate / 2; },
        kDeviceWaitMs));
    const std::vector<qint16> heard(speaker.samples().begin() + qsizetype(heardBefore),
                                    speaker.samples().end());
    const EnvelopeMatch match = matchEnvelope(heard, ClipRecorder::kRate, phrase());
    EXPECT_GT(match.correlation, kMatches) << "at " << match.offsetSeconds << " s";
    call.hangUp();
}

TEST_F(VoiceCallOnTheSoundServer, AMicrophoneThatGoesAwayEndsTheCall)
{
    // The sound server moves the call's stream elsewhere when its microphone goes; the call ends all
    // the same. Each case takes away the microphone the call uses (the sound server's next choice
    // after the first); the suite's are put back at the end.
    const struct
    {
        bool live;
        std::optional<QString> error;
    } cases[] = {
        {false, QStringLiteral("Couldn't start audio.")},
        {true, std::nullopt}, // a running call simply ends, as when its socket fails
    };
    for (const auto& c : cases) {
        callAndHear(c.live);
        const QByteArray used = QMediaDevices::defaultAudioInput().id();
        const std::optional<QByteArray> module = SoundServer::moduleOf("source_name=" + used);
        ASSERT_TRUE(module) << used.constData();
        ASSERT_TRUE(SoundServer::pactl({QStringLiteral("unload-module"), QString::fromLatin1(*module)}));
        EXPECT_TRUE(waitUntil([&] { return call.phase() == VoiceCall::Phase::off; }, kDeviceWaitMs))
            << (c.live ? "live" : "connecting");
        EXPECT_EQ(call.error(), c.error);
        call.clearError();
        call.hangUp();
        ASSERT_TRUE(waitUntil([&] { return server.sockets(kDevicesPath).isEmpty(); }, kDeviceWaitMs));
    }
}

} // namespace
