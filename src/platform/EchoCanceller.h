#pragma once

#include <QByteArray>

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

struct SpeexEchoState_;
struct SpeexPreprocessState_;

// Voice processing for a call (speexdsp): takes out of the microphone what the speaker played, so
// the assistant does not hear itself. The speaker's samples come in on the playing thread, the
// microphone's on the audio thread; both are 16-bit mono at one rate.
class EchoCanceller
{
public:
    ~EchoCanceller();
    EchoCanceller(const EchoCanceller&) = delete;
    EchoCanceller& operator=(const EchoCanceller&) = delete;

    // Nothing when the canceller cannot be set up. blockFrames: the unit the canceller works in
    // (about 10 ms); tailFrames: the longest echo it follows.
    static std::unique_ptr<EchoCanceller> create(int sampleRate, int blockFrames, int tailFrames);

    // What the speaker played, as floats in [-1, 1). Any thread.
    void played(const float* samples, qsizetype count);
    // Cleans the microphone's 16-bit samples; whole blocks come out, the rest waits for the next
    // call. The output is appended to out.
    void capture(const QByteArray& near, QByteArray& out);

private:
    EchoCanceller() = default;

    SpeexEchoState_* m_echo = nullptr;
    SpeexPreprocessState_* m_preprocess = nullptr;
    int m_block = 0;
    int m_farLimit = 0;
    std::mutex m_farLock;
    std::deque<qint16> m_far;
    std::vector<qint16> m_near;
    std::vector<qint16> m_farBlock;
};
