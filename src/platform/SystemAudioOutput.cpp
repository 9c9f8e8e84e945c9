/*
 * Plays mono float samples on the default output device. enqueue() appends to a locked queue, and
 * the sink pulls from it through readData(), which fills gaps with silence and shows each block to
 * the tap. start() begins with stop(), which empties the queue, so samples must be enqueued after
 * start() to be heard. The queue object and its tap outlast both calls.
 */
#include "platform/SystemAudioOutput.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>

// The samples waiting for the speaker. The sink reads it whenever it has room; with nothing
// queued it reads silence, so the stream never stalls and a new reply plays at once.
class ReplyQueue final : public QIODevice
{
public:
    void push(std::vector<float> samples)
    {
        std::lock_guard lock(m_lock);
        m_samples.insert(m_samples.end(), samples.begin(), samples.end());
    }
    void clear()
    {
        std::lock_guard lock(m_lock);
        m_samples.clear();
    }
    void setTap(AudioOutput::PlayedTap tap)
    {
        std::lock_guard lock(m_lock);
        m_tap = std::move(tap);
    }
    bool isSequential() const override { return true; }
    // Never zero, even with nothing queued, because readData() can make up silence for whatever is
    // asked.
    qint64 bytesAvailable() const override { return 4096 + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxlen) override
    {
        // Whole samples only: a request for 10 bytes yields 2 floats and returns 8.
        const qint64 count = maxlen / qint64(sizeof(float));
        std::lock_guard lock(m_lock);
        m_out.resize(size_t(count));
        const qint64 queued = std::min<qint64>(count, qint64(m_samples.size()));
        std::copy_n(m_samples.begin(), queued, m_out.begin());
        m_samples.erase(m_samples.begin(), m_samples.begin() + queued);
        // If 100 samples are wanted and 30 are queued, those 30 play and 70 zeros follow.
        std::fill(m_out.begin() + queued, m_out.end(), 0.0f);
        std::memcpy(data, m_out.data(), size_t(count) * sizeof(float));
        // The tap gets the padding too, and runs with m_lock held, so it must not call push(),
        // clear() or setTap().
        if (m_tap)
            m_tap(m_out.data(), count);
        return count * qint64(sizeof(float));
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::mutex m_lock;
    std::deque<float> m_samples;
    std::vector<float> m_out;
    AudioOutput::PlayedTap m_tap;
};

SystemAudioOutput::SystemAudioOutput() : m_queue(std::make_unique<ReplyQueue>()) {}

SystemAudioOutput::~SystemAudioOutput()
{
    stop();
}

bool SystemAudioOutput::start()
{
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return false;
    QAudioFormat format;
    format.setSampleRate(kSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Float);
    m_sink = std::make_unique<QAudioSink>(device, format);
    // About 100 ms ahead of the speaker: short enough that a barge-in is heard at once.
    m_sink->setBufferSize(format.bytesForDuration(100'000));
    m_queue->open(QIODevice::ReadOnly);
    m_sink->start(m_queue.get());
    if (m_sink->error() != QAudio::NoError) {
        stop();
        return false;
    }
    return true;
}

void SystemAudioOutput::stop()
{
    // The sink reads from the queue, so it has to go before the queue closes.
    if (m_sink) {
        m_sink->stop();
        m_sink.reset();
    }
    m_queue->close();
    m_queue->clear();
}

void SystemAudioOutput::enqueue(std::vector<float> samples)
{
    m_queue->push(std::move(samples));
}

// Drops only what is still queued; samples the sink has already pulled into its buffer are out of
// reach here.
void SystemAudioOutput::clear()
{
    m_queue->clear();
}

void SystemAudioOutput::setPlayedTap(PlayedTap tap)
{
    m_queue->setTap(std::move(tap));
}
