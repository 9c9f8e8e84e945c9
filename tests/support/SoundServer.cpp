/*
 * Drives the tests' sound devices: it looks them up by id, manages the server's modules through
 * pactl, and turns text into speech samples. A clip from spoken() is fed to an output by
 * ClipPlayer, ClipRecorder gathers what an input hears, and matchEnvelope() scores how well the
 * two agree. Player and recorder work while the event loop runs, so a test has to keep it turning
 * until the audio has passed.
 */
#include "support/SoundServer.h"

#include <QAudioSink>
#include <QAudioSource>
#include <QFile>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace {

QAudioFormat monoInt16(int rate)
{
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

template <typename List> QAudioDevice named(const List& devices, const QByteArray& id)
{
    for (const QAudioDevice& device : devices) {
        if (device.id() == id)
            return device;
    }
    return {};
}

// Gives the root mean square of each 10 ms window, so signals of different rates become comparable
// series. At 24000 Hz a window holds 240 samples, at 22050 Hz 220. A rest shorter than a window is
// dropped, and the minimum of one sample keeps the loop advancing at rates below 100.
std::vector<double> envelope(const std::vector<qint16>& samples, int rate)
{
    const size_t window = size_t(std::max(1, rate / 100));
    std::vector<double> out;
    for (size_t at = 0; at + window <= samples.size(); at += window) {
        double sum = 0;
        for (size_t i = at; i < at + window; ++i)
            sum += double(samples[i]) * samples[i];
        out.push_back(std::sqrt(sum / double(window)));
    }
    return out;
}

} // namespace

namespace SoundServer {

QString unavailable()
{
    // Checked first, so that without the variable no audio device is looked up at all.
    if (qEnvironmentVariable("DUNMERE_SOUND_SERVER") != QLatin1String("1"))
        return QStringLiteral("no private sound server: scripts/test starts one (PulseAudio) and sets "
                              "DUNMERE_SOUND_SERVER=1");
    QStringList missing;
    if (output(kMouth).isNull())
        missing << QString::fromLatin1(kMouth);
    for (const char* name : {kSpeakerHeard, kMicrophone}) {
        if (input(name).isNull())
            missing << QString::fromLatin1(name);
    }
    if (!missing.isEmpty())
        return QStringLiteral("the sound server lacks the test devices %1").arg(missing.join(u", "));
    if (QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty())
        return QStringLiteral("pactl is not installed");
    return {};
}

QAudioDevice output(const QByteArray& id)
{
    return named(QMediaDevices::audioOutputs(), id);
}

QAudioDevice input(const QByteArray& id)
{
    return named(QMediaDevices::audioInputs(), id);
}

std::optional<QByteArray> pactl(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    // The wait also fails when pactl could not be started. The exit code means something only
    // after a normal exit, so that is checked before it.
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

std::optional<QByteArray> moduleOf(const QByteArray& argument)
{
    const std::optional<QByteArray> modules =
        pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")});
    if (!modules)
        return std::nullopt;
    // Each short line begins with the module's index and a tab, so a line starting "7", tab,
    // "module-remap-source" gives "7". The match is by substring and the first line wins, so the
    // argument should be specific to one module.
    for (const QByteArray& line : modules->split('\n')) {
        if (line.contains(argument))
            return line.left(line.indexOf('\t'));
    }
    return std::nullopt;
}

bool restoreSources()
{
    const struct
    {
        const char* name;
        const char* master;
    } sources[] = {{kMicrophone, "mouth.monitor"}, {kSpeakerHeard, "speaker.monitor"}};
    for (const auto& source : sources) {
        // A source whose module is still loaded is left alone, so calling this again adds no
        // second copy.
        const QByteArray name = QByteArray("source_name=") + source.name;
        if (!moduleOf(name) && !pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                                       QString::fromLatin1(name),
                                       QStringLiteral("master=") + QString::fromLatin1(source.master)}))
            return false;
    }
    // Comes last, since the microphone source has to exist before it can be the default.
    return pactl({QStringLiteral("set-default-source"), QString::fromLatin1(kMicrophone)}).has_value();
}

} // namespace SoundServer

QByteArray Clip::bytes() const
{
    // Copies the samples, so the bytes may outlive the clip.
    return QByteArray(reinterpret_cast<const char*>(samples.data()),
                      qsizetype(samples.size() * sizeof(qint16)));
}

Clip spoken(const QString& text)
{
    const QString espeak = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
    if (espeak.isEmpty())
        return {};
    QProcess process;
    process.start(espeak, {QStringLiteral("--stdout"), text});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    const QByteArray wav = process.readAllStandardOutput();
    // A canonical RIFF file of 16-bit mono: the rate at byte 24, the samples after "data" and its
    // length (which espeak-ng leaves unset when it writes to a pipe).
    const qsizetype data = wav.indexOf("data");
    if (wav.size() < 44 || data < 0)
        return {};
    Clip clip;
    clip.rate = int(qFromLittleEndian<quint32>(wav.constData() + 24));
    // Skips the four letters of "data" and the four bytes of length: with "data" at byte 36 the
    // samples start at 44. Everything up to the end of the output is taken, so the length field is
    // not needed.
    const QByteArray pcm = wav.mid(data + 8);
    clip.samples.resize(size_t(pcm.size()) / 2);
    std::memcpy(clip.samples.data(), pcm.constData(), clip.samples.size() * 2);
    return clip;
}

ClipPlayer::ClipPlayer(const QAudioDevice& device, const Clip& clip)
{
    // The buffer keeps its own bytes, so the caller's clip may go once the constructor returns. It
    // is opened before the sink starts, because the sink pulls from it.
    m_buffer.setData(clip.bytes());
    m_buffer.open(QIODevice::ReadOnly);
    m_sink = std::make_unique<QAudioSink>(device, monoInt16(clip.rate));
    m_sink->start(&m_buffer);
}

ClipPlayer::~ClipPlayer()
{
    m_sink->stop();
}

bool ClipPlayer::done() const
{
    // The end of the buffer only says that the sink has fetched everything; the idle state adds
    // that it ran out of data to play. A failure counts as done, so that a waiting test does not
    // sit until its cap.
    return failed() || (m_buffer.atEnd() && m_sink->state() == QAudio::IdleState);
}

bool ClipPlayer::failed() const
{
    // A sink is also in the stopped state after a plain stop(), so the error tells the two apart.
    return m_sink->state() == QAudio::StoppedState && m_sink->error() != QAudio::NoError;
}

ClipRecorder::ClipRecorder(const QAudioDevice& device)
    : m_source(std::make_unique<QAudioSource>(device, monoInt16(kRate)))
{
    QIODevice* io = m_source->start();
    if (!io)
        return;
    QObject::connect(io, &QIODevice::readyRead, m_source.get(), [this, io] {
        const QByteArray bytes = io->readAll();
        // Nothing whole arrived: no samples to copy, and possibly no buffer yet to copy into.
        if (bytes.size() < 2)
            return;
        // Counted in samples, not bytes: 480 bytes arriving after 1000 samples make 1240.
        const size_t had = m_samples.size();
        m_samples.resize(had + size_t(bytes.size()) / 2);
        std::memcpy(m_samples.data() + had, bytes.constData(), (m_samples.size() - had) * 2);
    });
}

ClipRecorder::~ClipRecorder()
{
    // Stopped here while m_samples still exists: members are destroyed in reverse order, so the
    // samples would go before the source that fills them.
    m_source->stop();
}

bool ClipRecorder::running() const
{
    return m_source->state() != QAudio::StoppedState;
}

EnvelopeMatch matchEnvelope(const std::vector<qint16>& heard, int heardRate, const Clip& clip)
{
    const std::vector<double> h = envelope(heard, heardRate);
    const std::vector<double> c = envelope(clip.samples, clip.rate);
    EnvelopeMatch best;
    if (c.empty() || h.size() < c.size())
        return best;
    // Taking the mean off and dividing by the norms makes the score depend on the shape of the
    // loudness and not on the volume, so a quieter recording can still reach 1.
    const double cMean = std::accumulate(c.begin(), c.end(), 0.0) / double(c.size());
    double cNorm = 0;
    for (const double v : c)
        cNorm += (v - cMean) * (v - cMean);
    // Slides the clip one window at a time over what was heard: 500 heard windows and 100 clip
    // windows give offsets 0 to 400. The mean and norm of the heard stretch are worked out anew at
    // each offset.
    for (size_t offset = 0; offset + c.size() <= h.size(); ++offset) {
        double hMean = 0;
        for (size_t i = 0; i < c.size(); ++i)
            hMean += h[offset + i];
        hMean /= double(c.size());
        double dot = 0;
        double hNorm = 0;
        for (size_t i = 0; i < c.size(); ++i) {
            dot += (h[offset + i] - hMean) * (c[i] - cMean);
            hNorm += (h[offset + i] - hMean) * (h[offset + i] - hMean);
        }
        // A stretch of constant loudness, such as silence, has a zero norm and scores 0 instead of
        // dividing by zero.
        const double r = hNorm > 0 && cNorm > 0 ? dot / std::sqrt(hNorm * cNorm) : 0;
        // Only a strictly better score replaces the best, so the earliest of equal matches is kept
        // and negative scores are ignored. There are 100 windows a second: offset 37 is 0.37 s.
        if (r > best.correlation)
            best = {r, double(offset) / 100.0};
    }
    return best;
}
