#include "platform/AudioConverter.h"
#include "platform/AudioInput.h"
#include "platform/EchoCanceller.h"
#include "platform/PocketsphinxRecognizer.h"
#include "support/Wait.h"

#include <QAudioFormat>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

QAudioFormat formatOf(int rate, int channels, QAudioFormat::SampleFormat sample)
{
    QAudioFormat f;
    f.setSampleRate(rate);
    f.setChannelCount(channels);
    f.setSampleFormat(sample);
    return f;
}

// frames of a 440 Hz tone at amplitude 0.5 in every channel.
QByteArray tone(const QAudioFormat& format, int frames, int offset = 0)
{
    QByteArray out(format.bytesForFrames(frames), Qt::Uninitialized);
    for (int f = 0; f < frames; ++f) {
        const double v = 0.5 * std::sin(2 * M_PI * 440.0 * (f + offset) / format.sampleRate());
        for (int c = 0; c < format.channelCount(); ++c) {
            char* at = out.data() + f * format.bytesPerFrame() + c * format.bytesPerSample();
            if (format.sampleFormat() == QAudioFormat::Float) {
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

TEST(AudioConverter, TurnsAnyMicrophoneFormatInto16BitMonoAtTheWireRate)
{
    const struct
    {
        QAudioFormat from;
        int outRate;
    } cases[] = {
        {formatOf(48000, 1, QAudioFormat::Float), 24000},
        {formatOf(44100, 2, QAudioFormat::Int16), 24000},
        {formatOf(16000, 1, QAudioFormat::Int16), 24000},
        {formatOf(48000, 2, QAudioFormat::Float), 16000},
    };
    for (const auto& c : cases) {
        std::unique_ptr<AudioConverter> converter = AudioConverter::create(c.from, c.outRate);
        ASSERT_TRUE(converter);
        const int frames = c.from.sampleRate(); // one second, in ten pieces
        QByteArray out;
        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE(converter->convert(tone(c.from, frames / 10, i * frames / 10).constData(),
                                           c.from.bytesForFrames(frames / 10), out));
        const std::vector<qint16> s = samplesOf(out);
        // All of the second but the resampler's short delay.
        EXPECT_LE(s.size(), size_t(c.outRate));
        EXPECT_GT(s.size(), size_t(c.outRate * 95 / 100));
        // The tone keeps its loudness: 0.5 / sqrt(2) of full scale.
        EXPECT_NEAR(rms(s, s.size() / 4, s.size()), 0.5 / std::sqrt(2.0) * 32768, 400);
    }
}

TEST(AudioConverter, RefusesFormatsItCannotRead)
{
    EXPECT_FALSE(AudioConverter::create(QAudioFormat(), 24000));
    EXPECT_FALSE(AudioConverter::create(formatOf(0, 1, QAudioFormat::Int16), 24000));
    EXPECT_FALSE(AudioConverter::create(formatOf(48000, 0, QAudioFormat::Int16), 24000));
    EXPECT_FALSE(AudioConverter::create(formatOf(48000, 1, QAudioFormat::Unknown), 24000));
    // A trailing partial frame is left out rather than read past.
    std::unique_ptr<AudioConverter> converter =
        AudioConverter::create(formatOf(24000, 1, QAudioFormat::Int16), 24000);
    QByteArray out;
    EXPECT_TRUE(converter->convert("\x01", 1, out));
    EXPECT_TRUE(out.isEmpty());
}

TEST(EchoCanceller, WorksInWholeBlocksAndTakesOutWhatTheSpeakerPlayed)
{
    std::unique_ptr<EchoCanceller> echo = EchoCanceller::create(24000, 240, 4800);
    ASSERT_TRUE(echo);
    const QAudioFormat mono = formatOf(24000, 1, QAudioFormat::Int16);
    QByteArray out;
    echo->capture(tone(mono, 300), out);
    EXPECT_EQ(out.size(), 240 * 2); // the other 60 wait for the next piece
    echo->capture(tone(mono, 180, 300), out);
    EXPECT_EQ(out.size(), 480 * 2);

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
    PocketsphinxRecognizer recognizer;
    if (!recognizer.isAvailable())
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
    const QAudioFormat format = formatOf(rate, 1, QAudioFormat::Int16);

    QObject owner;
    std::vector<RecognitionEvent> events;
    std::shared_ptr<RecognitionTask> task =
        recognizer.begin(&owner, [&](const RecognitionEvent& event) { events.push_back(event); });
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
