#include "platform/AudioInput.h"

AudioInput::~AudioInput() = default;
