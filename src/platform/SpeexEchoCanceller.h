#pragma once

#include "platform/EchoCanceller.h"

#include <QtGlobal>

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

struct SpeexEchoState_;
struct SpeexPreprocessState_;

// The echo canceller of speexdsp, with its noise suppression.
class SpeexEchoCanceller final : public EchoCanceller
{
public:
    ~SpeexEchoCanceller() override;
    SpeexEchoCanceller(const SpeexEchoCanceller&) = delete;
    SpeexEchoCanceller& operator=(const SpeexEchoCanceller&) = delete;

    // Nothing when the canceller cannot be set up. blockFrames: the unit the canceller works in
    // (about 10 ms); tailFrames: the longest echo it follows.
    static std::unique_ptr<SpeexEchoCanceller> create(int sampleRate, int blockFrames, int tailFrames);

    void played(const float* samples, qsizetype count) override;
    void capture(const QByteArray& near, QByteArray& out) override;
    void flush(QByteArray& out) override;

private:
    SpeexEchoCanceller() = default;
    // Cleans the block at m_near[offset] into out.
    void cancelBlock(size_t offset, QByteArray& out);

    SpeexEchoState_* m_echo = nullptr;
    SpeexPreprocessState_* m_preprocess = nullptr;
    int m_block = 0;
    int m_farLimit = 0;
    std::mutex m_farLock;
    std::deque<qint16> m_far;
    std::vector<qint16> m_near;
    std::vector<qint16> m_farBlock;
};
