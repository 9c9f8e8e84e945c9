#include "platform/AudioOutput.h"

AudioOutput::~AudioOutput() = default;
