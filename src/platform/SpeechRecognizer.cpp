#include "platform/SpeechRecognizer.h"

RecognitionTask::~RecognitionTask() = default;

SpeechRecognizer::~SpeechRecognizer() = default;
