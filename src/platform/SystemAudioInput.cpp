#include "platform/SystemAudioInput.h"

#include "platform/AnswerLater.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <mutex>
#include <utility>

// What the main thread and the audio thread share. The tap runs under the lock, so stop() waits
// for a tap in progress and none starts after it.
struct SystemAudioInput::Shared
{
    std::mutex lock;
    quint64 generation = 0;
    AudioInput::Tap tap;
    // Audio thread only.
    QAudioSource* source = nullptr;
    QByteArray pending;
    // The device went away under the running source; reported once, nothing more is read.
    bool lost = false;
};

namespace {

// The multimedia library's format as ours; not valid for sample types we do not read.
AudioFormat formatOf(const QAudioFormat& format)
{
    AudioFormat out;
    out.sampleRate = format.sampleRate();
    out.channels = format.channelCount();
    switch (format.sampleFormat()) {
    case QAudioFormat::UInt8:
        out.sample = AudioFormat::Sample::uint8;
        break;
    case QAudioFormat::Int16:
        out.sample = AudioFormat::Sample::int16;
        break;
    case QAudioFormat::Int32:
        out.sample = AudioFormat::Sample::int32;
        break;
    case QAudioFormat::Float:
        out.sample = AudioFormat::Sample::float32;
        break;
    case QAudioFormat::Unknown:
    case QAudioFormat::NSampleFormats:
        break;
    }
    return out;
}

void stopSource(SystemAudioInput::Shared& shared)
{
    // Let go of the source before it goes: the multimedia library runs this thread's pending events
    // while it deletes a source, and a read queued for it must find it gone, not half deleted.
    QAudioSource* source = std::exchange(shared.source, nullptr);
    shared.pending.clear();
    shared.lost = false;
    if (!source)
        return;
    QObject::disconnect(source, nullptr, nullptr, nullptr);
    source->stop();
    delete source;
}

// Whether the sound server still offers the device. When a device goes away the sound server
// moves its streams to another one (a monitor of the speaker, as likely as not) without a word to
// the multimedia library, whose list of devices is all that shows it.
bool stillOffered(const QAudioDevice& device)
{
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    return std::any_of(inputs.begin(), inputs.end(),
                       [&](const QAudioDevice& input) { return input.id() == device.id(); });
}

} // namespace

SystemAudioInput::SystemAudioInput() : m_shared(std::make_shared<Shared>()) {}

SystemAudioInput::~SystemAudioInput()
{
    stop();
    if (!m_thread)
        return;
    QObject* home = m_home;
    QThread* mainThread = QThread::currentThread();
    // Waits for the audio thread to let go of the device (the thread is running: no deadlock).
    QMetaObject::invokeMethod(
        home,
        [shared = m_shared, home, mainThread] {
            stopSource(*shared);
            // Back to the main thread, so that it can be deleted there once the audio thread ends.
            home->moveToThread(mainThread);
        },
        Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_home;
    delete m_thread;
}

AudioFormat SystemAudioInput::format() const
{
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    return device.isNull() ? AudioFormat() : formatOf(device.preferredFormat());
}

bool SystemAudioInput::start(int framesPerTap, Tap tap, QObject* context, std::function<void()> failed)
{
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    const QAudioFormat format = device.isNull() ? QAudioFormat() : device.preferredFormat();
    const AudioFormat ours = formatOf(format);
    if (!format.isValid() || !ours.isValid() || framesPerTap <= 0)
        return false;
    if (!m_thread) {
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("audio input"));
        m_home = new QObject;
        m_home->moveToThread(m_thread);
        m_thread->start(QThread::TimeCriticalPriority);
    }
    quint64 generation = 0;
    {
        std::lock_guard lock(m_shared->lock);
        generation = ++m_shared->generation;
        m_shared->tap = std::move(tap);
    }
    const std::weak_ptr<Shared> weak = m_shared;
    // Carries a device failure to the owner on the main thread, if this start still stands.
    auto report = [weak, generation, owner = QPointer<QObject>(context), failed = std::move(failed)] {
        // Queued on the application object: the owner is checked on its own (the main) thread.
        answerLater(QCoreApplication::instance(), [weak, generation, owner, failed] {
            const std::shared_ptr<Shared> shared = weak.lock();
            if (!shared || !owner || !failed)
                return;
            {
                std::lock_guard lock(shared->lock);
                if (shared->generation != generation)
                    return;
            }
            failed();
        });
    };
    QObject* home = m_home;
    QMetaObject::invokeMethod(home, [weak, generation, device, format, ours, framesPerTap, home, report] {
        const std::shared_ptr<Shared> shared = weak.lock();
        if (!shared)
            return;
        stopSource(*shared);
        {
            std::lock_guard lock(shared->lock);
            if (shared->generation != generation)
                return;
        }
        auto* source = new QAudioSource(device, format);
        // A few taps of room, so a busy moment on this thread loses nothing.
        source->setBufferSize(format.bytesForFrames(framesPerTap) * 4);
        shared->source = source;
        QIODevice* io = source->start();
        if (!io || source->error() != QAudio::NoError) {
            stopSource(*shared);
            report();
            return;
        }
        const qsizetype tapBytes = format.bytesForFrames(framesPerTap);
        QObject::connect(source, &QAudioSource::stateChanged, home,
                         [weak, source, report](QAudio::State state) {
                             const std::shared_ptr<Shared> s = weak.lock();
                             if (s && s->source == source && state == QAudio::StoppedState &&
                                 source->error() != QAudio::NoError)
                                 report();
                         });
        QObject::connect(io, &QIODevice::readyRead, home,
                         [weak, io, source, device, ours, generation, tapBytes, report] {
                             const std::shared_ptr<Shared> s = weak.lock();
                             if (!s || s->source != source || s->lost)
                                 return;
                             if (!stillOffered(device)) {
                                 s->lost = true;
                                 report();
                                 return;
                             }
                             s->pending.append(io->readAll());
                             while (s->pending.size() >= tapBytes) {
                                 AudioChunk chunk{ours, s->pending.left(tapBytes)};
                                 s->pending.remove(0, tapBytes);
                                 std::lock_guard lock(s->lock);
                                 if (s->generation != generation || !s->tap)
                                     return;
                                 s->tap(chunk);
                             }
                         });
    });
    return true;
}

void SystemAudioInput::stop()
{
    {
        std::lock_guard lock(m_shared->lock);
        ++m_shared->generation;
        m_shared->tap = nullptr;
    }
    if (m_home) {
        QMetaObject::invokeMethod(m_home, [weak = std::weak_ptr<Shared>(m_shared)] {
            if (const std::shared_ptr<Shared> shared = weak.lock())
                stopSource(*shared);
        });
    }
}
