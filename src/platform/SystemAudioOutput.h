#pragma once

#include "platform/AudioOutput.h"

#include <memory>

class QAudioSink;
class ReplyQueue;

// The desktop's default speaker (QtMultimedia): the sink pulls from our queue, so clearing the
// queue is all a barge-in needs.
class SystemAudioOutput final : public AudioOutput
{
public:
    SystemAudioOutput();
    ~SystemAudioOutput() override;

    bool start() override;
    void stop() override;
    void enqueue(std::vector<float> samples) override;
    void clear() override;
    void setPlayedTap(PlayedTap tap) override;

private:
    std::unique_ptr<ReplyQueue> m_queue;
    std::unique_ptr<QAudioSink> m_sink;
};
