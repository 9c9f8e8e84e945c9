#pragma once

#include "platform/AudioInput.h"

#include <memory>

class QThread;

// The desktop's default microphone (QtMultimedia), read on an audio thread of its own that is
// made on the first start.
class SystemAudioInput final : public AudioInput
{
public:
    SystemAudioInput();
    ~SystemAudioInput() override;

    AudioFormat format() const override;
    bool start(int framesPerTap, Tap tap, QObject* context, std::function<void()> failed) override;
    void stop() override;

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
    QThread* m_thread = nullptr;
    QObject* m_home = nullptr;
};
