#include "platform/AudioConverter.h"
#include "platform/AudioInput.h"
#include "platform/AudioOutput.h"
#include "platform/EchoCanceller.h"
#include "platform/SpeechRecognizer.h"
#include "platform/SpeechSynth.h"
#include "platform/VoiceDevices.h"
#include "support/Wait.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using Sample = AudioFormat::Sample;

AudioFormat formatOf(int rate, int channels, Sample sample)
{
    return {rate, channels, sample};
}

// The desktop's devices, from the audio module, as the app gets them.
VoiceDevices& desktop()
{
    return VoiceDevices::system();
}

// frames of a 440 Hz tone at amplitude 0.5 in every channel.
QByteArray tone(const AudioFormat& format, int frames, int offset = 0)
{
    QByteArray out(format.bytesForFrames(frames), Qt::Uninitialized);
    for (int f = 0; f < frames; ++f) {
        const double v = 0.5 * std::sin(2 * M_PI * 440.0 * (f + offset) / format.sampleRate);
        for (int c = 0; c < format.channels; ++c) {
            char* at = out.data() + f * format.bytesPerFrame() + c * format.bytesPerSample();
            if (format.sample == Sample::float32) {
                const float s = float(v);
                std::memcpy(at, &s, 4);
            } else {
                const auto s = qint16(v * 32767);
                std::memcpy(at, &s, 2);
            }
        }
    }
    return out;
}

std::vector<qint16> samplesOf(const QByteArray& bytes)
{
    std::vector<qint16> out(size_t(bytes.size()) / 2);
    std::memcpy(out.data(), bytes.constData(), out.size() * 2);
    return out;
}

double rms(const std::vector<qint16>& s, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(s[i]) * s[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

TEST(VoiceDevices, TheDesktopsDevicesComeFromTheAudioModuleOnFirstUse)
{
    // With no double installed, the shared devices are the desktop's, loaded from the module.
    VoiceDevices& devices = VoiceDevices::shared();
    EXPECT_EQ(&devices, &VoiceDevices::system());
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_TRUE(maps.readAll().contains("dunmere_audio")) << "the audio module is not mapped";

    // Its pieces work: a converter resamples, an echo canceller is made, and the rest is there.
    const AudioFormat microphone = formatOf(48000, 1, Sample::float32);
    std::unique_ptr<AudioConverter> converter = devices.converter(microphone, 24000);
    ASSERT_TRUE(converter);
    EXPECT_DOUBLE_EQ(converter->ratio(), 0.5);
    // A second of audio comes out whole at once.
    QByteArray out;
    ASSERT_TRUE(
        converter->convert(tone(microphone, 48000).constData(), microphone.bytesForFrames(48000), out));
    EXPECT_EQ(out.size(), 24000 * 2);
    EXPECT_TRUE(devices.voiceProcessing(24000));
    EXPECT_TRUE(devices.microphone());
    EXPECT_TRUE(devices.speaker());
    EXPECT_TRUE(devices.synthesizer());
    EXPECT_TRUE(devices.recognizer());
}

TEST(AudioConverter, TurnsAnyMicrophoneFormatInto16BitMonoAtTheWireRate)
{
    const struct
    {
        AudioFormat from;
        int outRate;
    } cases[] = {
        {formatOf(48000, 1, Sample::float32), 24000},
        {formatOf(44100, 2, Sample::int16), 24000},
        {formatOf(16000, 1, Sample::int16), 24000},
        {formatOf(48000, 2, Sample::float32), 16000},
    };
    for (const auto& c : cases) {
        std::unique_ptr<AudioConverter> converter = desktop().converter(c.from, c.outRate);
        ASSERT_TRUE(converter);
        const int frames = c.from.sampleRate; // one second, in ten pieces
        QByteArray out;
        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE(converter->convert(tone(c.from, frames / 10, i * frames / 10).constData(),
                                           c.from.bytesForFrames(frames / 10), out));
        std::vector<qint16> s = samplesOf(out);
        // Each piece comes out whole as it goes in: nothing waits for the next piece (a sample of
        // a rate that does not divide evenly aside).
        EXPECT_LE(s.size(), size_t(c.outRate));
        EXPECT_GE(s.size() + 1, size_t(c.outRate));
        // The tone keeps its loudness: 0.5 / sqrt(2) of full scale.
        EXPECT_NEAR(rms(s, s.size() / 4, s.size()), 0.5 / std::sqrt(2.0) * 32768, 400);
        // The end of the stream pushes out the filter's short look-ahead, the tone's last moment,
        // and no more than a few milliseconds of it.
        QByteArray tail;
        converter->flush(tail);
        const std::vector<qint16> t = samplesOf(tail);
        EXPECT_GT(t.size(), 0u);
        EXPECT_LT(t.size(), size_t(c.outRate / 200));
        EXPECT_GT(rms(t, 0, t.size() / 2), 0.5 / std::sqrt(2.0) * 32768 / 4);
    }
}

TEST(AudioConverter, RefusesFormatsItCannotRead)
{
    EXPECT_FALSE(desktop().converter(AudioFormat(), 24000));
    EXPECT_FALSE(desktop().converter(formatOf(0, 1, Sample::int16), 24000));
    EXPECT_FALSE(desktop().converter(formatOf(48000, 0, Sample::int16), 24000));
    EXPECT_FALSE(desktop().converter(formatOf(48000, 1, Sample::unknown), 24000));
    // A trailing partial frame is left out rather than read past.
    std::unique_ptr<AudioConverter> converter = desktop().converter(formatOf(24000, 1, Sample::int16), 24000);
    QByteArray out;
    EXPECT_TRUE(converter->convert("\x01", 1, out));
    EXPECT_TRUE(out.isEmpty());
}

TEST(EchoCanceller, WorksInWholeBlocksAndTakesOutWhatTheSpeakerPlayed)
{
    // Blocks of 256 samples (about 10 ms), as a call's canceller works in: a 48 kHz tap, 1,024
    // samples here, is four of them.
    std::unique_ptr<EchoCanceller> echo = desktop().voiceProcessing(24000);
    ASSERT_TRUE(echo);
    const AudioFormat mono = formatOf(24000, 1, Sample::int16);
    QByteArray out;
    echo->capture(tone(mono, 300), out);
    EXPECT_EQ(out.size(), 256 * 2); // the other 44 wait for the next piece
    echo->capture(tone(mono, 180, 300), out);
    EXPECT_EQ(out.size(), 256 * 2);
    // The end of the stream cleans what waits, and only that goes out.
    echo->flush(out);
    EXPECT_EQ(out.size(), 480 * 2);
    echo->flush(out);
    EXPECT_EQ(out.size(), 480 * 2);
    out.clear();
    echo->capture(tone(mono, 1024), out);
    EXPECT_EQ(out.size(), 1024 * 2);

    // Three seconds of the speaker's tone coming back into the microphone, half as loud.
    out.clear();
    const int piece = 1024;
    for (int i = 0; i < 3 * 24000 / piece; ++i) {
        QByteArray played = tone(mono, piece, i * piece);
        std::vector<float> far(piece);
        QByteArray near(played.size(), Qt::Uninitialized);
        for (int k = 0; k < piece; ++k) {
            qint16 s;
            std::memcpy(&s, played.constData() + 2 * k, 2);
            far[size_t(k)] = float(s) / 32768.0f;
            const auto half = qint16(s / 2);
            std::memcpy(near.data() + 2 * k, &half, 2);
        }
        echo->played(far.data(), piece);
        echo->capture(near, out);
    }
    const std::vector<qint16> s = samplesOf(out);
    // Over the last second the echo is mostly gone.
    EXPECT_LT(rms(s, s.size() - 24000, s.size()), 0.25 / std::sqrt(2.0) * 32768 / 4);
}

TEST(PocketsphinxRecognizer, HearsSpokenWords)
{
    const std::unique_ptr<SpeechRecognizer> recognizer = desktop().recognizer();
    ASSERT_TRUE(recognizer);
    if (!recognizer->isAvailable())
        GTEST_SKIP() << "pocketsphinx-en-us is not installed";
    const QString espeak = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
    if (espeak.isEmpty())
        GTEST_SKIP() << "espeak-ng is not installed";
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("hello.wav"));
    ASSERT_EQ(QProcess::execute(espeak, {QStringLiteral("-w"), wav, QStringLiteral("hello world")}), 0);
    QFile file(wav);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // A canonical RIFF file: the rate at byte 24, the samples after the "data" chunk's header.
    ASSERT_GT(bytes.size(), 44);
    const int rate = int(qFromLittleEndian<quint32>(bytes.constData() + 24));
    const qsizetype data = bytes.indexOf("data");
    ASSERT_GT(data, 0);
    const QByteArray pcm = bytes.mid(data + 8);
    const AudioFormat format = formatOf(rate, 1, Sample::int16);

    QObject owner;
    std::vector<RecognitionEvent> events;
    std::shared_ptr<RecognitionTask> task =
        recognizer->begin(&owner, [&](const RecognitionEvent& event) { events.push_back(event); });
    // Half a second of silence around the words, as a pause would give.
    const QByteArray silence(format.bytesForFrames(rate / 2), '\0');
    const QByteArray audio = silence + pcm + silence;
    const qsizetype tap = format.bytesForFrames(1024);
    for (qsizetype at = 0; at < audio.size(); at += tap)
        task->append(AudioChunk{format, audio.mid(at, tap)});
    task->endAudio();
    ASSERT_TRUE(
        waitUntil([&] { return !events.empty() && (events.back().isFinal || events.back().error); }, 30000));
    const RecognitionEvent& last = events.back();
    ASSERT_FALSE(last.error) << last.error->toStdString();
    ASSERT_TRUE(last.text);
    EXPECT_FALSE(last.text->trimmed().isEmpty());
}

} // namespace
