#pragma once

#include "platform/SpeechRecognizer.h"

// US English recognition on this machine with pocketsphinx and Debian's en-us model. Audio is
// turned into 16 kHz mono on the audio thread and decoded on a worker thread that all
// recognizers of the process share (one model in memory). Partial results come when the words
// change; the end of speech ends the task with a final result. Gives no punctuation.
class PocketsphinxRecognizer final : public SpeechRecognizer
{
public:
    // modelDir holds en-us/ (the acoustic model), en-us.lm.bin and cmudict-en-us.dict.
    explicit PocketsphinxRecognizer(QString modelDir = defaultModelDir());

    static QString defaultModelDir();

    bool isAvailable() const override;
    std::shared_ptr<RecognitionTask> begin(QObject* context, Handler handler) override;

private:
    QString m_modelDir;
};
