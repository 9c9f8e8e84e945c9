#include "platform/SpeexEchoCanceller.h"

#include <QByteArray>

#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cstring>

SpeexEchoCanceller::~SpeexEchoCanceller()
{
    if (m_preprocess)
        speex_preprocess_state_destroy(m_preprocess);
    if (m_echo)
        speex_echo_state_destroy(m_echo);
}

std::unique_ptr<SpeexEchoCanceller> SpeexEchoCanceller::create(int sampleRate, int blockFrames,
                                                               int tailFrames)
{
    if (sampleRate <= 0 || blockFrames <= 0 || tailFrames < blockFrames)
        return nullptr;
    std::unique_ptr<SpeexEchoCanceller> c(new SpeexEchoCanceller);
    c->m_echo = speex_echo_state_init(blockFrames, tailFrames);
    if (!c->m_echo)
        return nullptr;
    int rate = sampleRate;
    if (speex_echo_ctl(c->m_echo, SPEEX_ECHO_SET_SAMPLING_RATE, &rate) != 0)
        return nullptr;
    c->m_preprocess = speex_preprocess_state_init(blockFrames, sampleRate);
    if (!c->m_preprocess)
        return nullptr;
    if (speex_preprocess_ctl(c->m_preprocess, SPEEX_PREPROCESS_SET_ECHO_STATE, c->m_echo) != 0)
        return nullptr;
    c->m_block = blockFrames;
    // The speaker may run ahead of a stalled microphone; a second of it is all that can matter.
    c->m_farLimit = sampleRate;
    c->m_farBlock.resize(size_t(blockFrames));
    return c;
}

void SpeexEchoCanceller::played(const float* samples, qsizetype count)
{
    std::lock_guard lock(m_farLock);
    for (qsizetype i = 0; i < count; ++i)
        m_far.push_back(qint16(std::clamp(samples[i] * 32768.0f, -32768.0f, 32767.0f)));
    while (qsizetype(m_far.size()) > m_farLimit)
        m_far.pop_front();
}

void SpeexEchoCanceller::capture(const QByteArray& near, QByteArray& out)
{
    const size_t had = m_near.size();
    m_near.resize(had + size_t(near.size()) / sizeof(qint16));
    // An empty capture on an empty carry leaves no buffer to copy into at all.
    if (m_near.size() > had)
        std::memcpy(m_near.data() + had, near.constData(), (m_near.size() - had) * sizeof(qint16));
    size_t offset = 0;
    while (m_near.size() - offset >= size_t(m_block)) {
        cancelBlock(offset, out);
        offset += size_t(m_block);
    }
    m_near.erase(m_near.begin(), m_near.begin() + qsizetype(offset));
}

void SpeexEchoCanceller::flush(QByteArray& out)
{
    const qsizetype waiting = qsizetype(m_near.size());
    if (waiting == 0)
        return;
    // Silence completes the block; only the samples that were there go out.
    m_near.resize(size_t(m_block), 0);
    QByteArray block;
    cancelBlock(0, block);
    out.append(block.constData(), waiting * qsizetype(sizeof(qint16)));
    m_near.clear();
}

void SpeexEchoCanceller::cancelBlock(size_t offset, QByteArray& out)
{
    {
        std::lock_guard lock(m_farLock);
        for (int i = 0; i < m_block; ++i) {
            if (m_far.empty()) {
                m_farBlock[size_t(i)] = 0;
            } else {
                m_farBlock[size_t(i)] = m_far.front();
                m_far.pop_front();
            }
        }
    }
    const qsizetype start = out.size();
    out.resize(start + qsizetype(m_block) * qsizetype(sizeof(qint16)));
    auto* cleaned = reinterpret_cast<spx_int16_t*>(out.data() + start);
    speex_echo_cancellation(m_echo, m_near.data() + offset, m_farBlock.data(), cleaned);
    speex_preprocess_run(m_preprocess, cleaned);
}
