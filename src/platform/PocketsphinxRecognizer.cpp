#include "platform/PocketsphinxRecognizer.h"

#include "platform/AnswerLater.h"
#include "platform/AudioInput.h"
#include "platform/SpeexAudioConverter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace {

constexpr int kDecoderRate = 16000;

const QString kUnavailable = QStringLiteral("Speech recognition isn't available right now.");

class SphinxTask;

// The one decoder of the process and the thread it runs on. Jobs come from the audio thread
// (audio) and the main thread (end, cancel); the decoder serves one task at a time, the newest.
class SphinxEngine
{
public:
    enum class Kind
    {
        audio,
        end,
        cancel
    };
    struct Job
    {
        std::shared_ptr<SphinxTask> task;
        Kind kind = Kind::audio;
        QByteArray pcm;
    };

    static SphinxEngine& instance(const QString& modelDir)
    {
        static SphinxEngine engine(modelDir);
        return engine;
    }

    ~SphinxEngine()
    {
        {
            std::lock_guard lock(m_lock);
            m_quit = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        if (m_decoder)
            ps_free(m_decoder);
        if (m_config)
            cmd_ln_free_r(m_config);
    }

    void push(Job job)
    {
        {
            std::lock_guard lock(m_lock);
            if (!m_thread.joinable())
                m_thread = std::thread([this] { run(); });
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
    }

private:
    explicit SphinxEngine(QString modelDir) : m_modelDir(std::move(modelDir)) {}

    void run();
    bool load();
    void handle(const Job& job);
    void finish(bool deliver);

    QString m_modelDir;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_quit = false;
    std::thread m_thread;

    // Worker thread only.
    bool m_tried = false;
    cmd_ln_t* m_config = nullptr;
    ps_decoder_t* m_decoder = nullptr;
    std::shared_ptr<SphinxTask> m_current;
    bool m_inUtterance = false;
    bool m_heardSpeech = false;
    QString m_lastText;
};

class SphinxTask final : public RecognitionTask, public std::enable_shared_from_this<SphinxTask>
{
public:
    SphinxTask(QString modelDir, QObject* context, SpeechRecognizer::Handler handler)
        : m_modelDir(std::move(modelDir)), m_context(context), m_handler(std::move(handler))
    {}

    void append(const AudioChunk& chunk) override
    {
        if (m_cancelled || m_done)
            return;
        QByteArray pcm;
        {
            std::lock_guard lock(m_convertLock);
            if (!m_converter && !m_noConverter) {
                m_converter = SpeexAudioConverter::create(chunk.format, kDecoderRate);
                m_noConverter = !m_converter;
                if (m_noConverter)
                    deliver({{}, false, kUnavailable});
            }
            if (!m_converter || !m_converter->convert(chunk.data.constData(), chunk.data.size(), pcm))
                return;
        }
        if (!pcm.isEmpty())
            engine().push({shared_from_this(), SphinxEngine::Kind::audio, std::move(pcm)});
    }
    void endAudio() override { engine().push({shared_from_this(), SphinxEngine::Kind::end, {}}); }
    void cancel() override
    {
        m_cancelled = true;
        engine().push({shared_from_this(), SphinxEngine::Kind::cancel, {}});
    }

    bool isDone() const { return m_done || m_cancelled; }
    void markDone() { m_done = true; }

    // Hands an event to the owner on the main thread, unless the task was cancelled by then.
    void deliver(RecognitionEvent event)
    {
        // Queued on the application object (none: the process is ending and nobody is left to tell);
        // the task is no object to queue on, and its owner is checked on the main thread.
        std::weak_ptr<SphinxTask> weak = weak_from_this();
        answerLater(QCoreApplication::instance(), [weak, event = std::move(event)] {
            const std::shared_ptr<SphinxTask> task = weak.lock();
            if (!task || task->m_cancelled || !task->m_context || !task->m_handler)
                return;
            task->m_handler(event);
        });
    }

private:
    SphinxEngine& engine() { return SphinxEngine::instance(m_modelDir); }

    QString m_modelDir;
    QPointer<QObject> m_context;
    SpeechRecognizer::Handler m_handler;
    std::atomic<bool> m_cancelled = false;
    std::atomic<bool> m_done = false;
    std::mutex m_convertLock;
    std::unique_ptr<SpeexAudioConverter> m_converter;
    bool m_noConverter = false;
};

void SphinxEngine::run()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return m_quit || !m_jobs.empty(); });
            if (m_quit)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        handle(job);
    }
}

bool SphinxEngine::load()
{
    if (m_tried)
        return m_decoder != nullptr;
    m_tried = true;
    // The decoder's log would fill the app's output with model statistics.
    err_set_logfp(nullptr);
    const QByteArray hmm = QDir(m_modelDir).filePath(QStringLiteral("en-us")).toLocal8Bit();
    const QByteArray lm = QDir(m_modelDir).filePath(QStringLiteral("en-us.lm.bin")).toLocal8Bit();
    const QByteArray dict = QDir(m_modelDir).filePath(QStringLiteral("cmudict-en-us.dict")).toLocal8Bit();
    m_config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
                           dict.constData(), "-samprate", "16000", "-logfn", "/dev/null", nullptr);
    if (!m_config)
        return false;
    m_decoder = ps_init(m_config);
    return m_decoder != nullptr;
}

void SphinxEngine::finish(bool deliver)
{
    if (!m_inUtterance)
        return;
    ps_end_utt(m_decoder);
    m_inUtterance = false;
    if (!deliver || !m_current)
        return;
    const char* hyp = ps_get_hyp(m_decoder, nullptr);
    m_current->markDone();
    m_current->deliver({QString::fromUtf8(hyp ? hyp : ""), true, {}});
}

void SphinxEngine::handle(const Job& job)
{
    SphinxTask* task = job.task.get();
    if (job.kind == Kind::cancel) {
        if (m_current.get() == task) {
            finish(false);
            m_current.reset();
        }
        return;
    }
    if (task->isDone())
        return;
    if (!load()) {
        task->markDone();
        task->deliver({{}, false, kUnavailable});
        return;
    }
    if (m_current.get() != task) {
        // A newer task takes the decoder from one that was left running.
        finish(false);
        m_current = job.task;
        m_heardSpeech = false;
        m_lastText.clear();
    }
    if (!m_inUtterance) {
        if (ps_start_utt(m_decoder) < 0) {
            task->markDone();
            task->deliver({{}, false, QStringLiteral("Speech recognition stopped.")});
            return;
        }
        m_inUtterance = true;
    }
    if (job.kind == Kind::end) {
        finish(true);
        return;
    }
    const auto* samples = reinterpret_cast<const int16*>(job.pcm.constData());
    const size_t count = size_t(job.pcm.size()) / sizeof(int16);
    if (ps_process_raw(m_decoder, samples, count, FALSE, FALSE) < 0) {
        finish(false);
        task->markDone();
        task->deliver({{}, false, QStringLiteral("Speech recognition stopped.")});
        return;
    }
    const char* hyp = ps_get_hyp(m_decoder, nullptr);
    const QString text = QString::fromUtf8(hyp ? hyp : "");
    if (text != m_lastText) {
        m_lastText = text;
        task->deliver({text, false, {}});
    }
    if (ps_get_in_speech(m_decoder))
        m_heardSpeech = true;
    else if (m_heardSpeech)
        finish(true);
}

} // namespace

PocketsphinxRecognizer::PocketsphinxRecognizer(QString modelDir) : m_modelDir(std::move(modelDir)) {}

QString PocketsphinxRecognizer::defaultModelDir()
{
    return QStringLiteral("/usr/share/pocketsphinx/model/en-us");
}

bool PocketsphinxRecognizer::isAvailable() const
{
    const QDir dir(m_modelDir);
    return QFileInfo::exists(dir.filePath(QStringLiteral("en-us/mdef"))) &&
           QFileInfo::exists(dir.filePath(QStringLiteral("en-us.lm.bin"))) &&
           QFileInfo::exists(dir.filePath(QStringLiteral("cmudict-en-us.dict")));
}

std::shared_ptr<RecognitionTask> PocketsphinxRecognizer::begin(QObject* context, Handler handler)
{
    return std::make_shared<SphinxTask>(m_modelDir, context, std::move(handler));
}
