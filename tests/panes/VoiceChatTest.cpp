#include "panes/VoiceChat.h"

#include "Settle.h"

#include "support/FakeVoiceDevices.h"
#include "support/ManualScheduler.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Runs the permission answers already queued.
// Reaches the phase no operation enters: what a spoken reply would set.
class SpeakingVoiceChat : public VoiceChat
{
public:
    using VoiceChat::setPhase;
};

class VoiceChatTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QObject::connect(&voice, &VoiceChat::dictationHeard, &voice,
                         [this](const QString& text) { dictated << text; });
        QObject::connect(&voice, &VoiceChat::utteranceHeard, &voice,
                         [this](const QString& text) { utterances << text; });
    }

    void begin(bool dictate)
    {
        voice.start(dictate);
        settle();
    }
    ScriptedTask& task() { return devices->recognizerMade->last(); }
    qsizetype taskCount() { return devices->recognizerMade->tasks().size(); }

    ScopedManualScheduler clock;
    ScopedVoiceDevices devices;
    SpeakingVoiceChat voice;
    QStringList dictated;
    QStringList utterances;
};

TEST_F(VoiceChatTest, DictationCarriesTheWordsAcrossTasks)
{
    begin(true);
    ASSERT_EQ(voice.phase(), VoiceChat::Phase::dictating);
    EXPECT_EQ(devices->input->framesPerTap(), 1024);
    task().partial(QStringLiteral("hello"));
    task().final(QStringLiteral("hello"));
    EXPECT_EQ(taskCount(), 2); // a new task continues the dictation
    EXPECT_EQ(voice.said(), u"hello");
    EXPECT_EQ(voice.heard(), u"");
    task().partial(QStringLiteral("world"));
    EXPECT_EQ(voice.said(), u"hello");
    EXPECT_EQ(dictated, QStringList({"hello", "hello", "hello world"}));
    EXPECT_EQ(voice.phase(), VoiceChat::Phase::dictating);
    EXPECT_TRUE(devices->recognizerMade->tasks().first()->cancelled());
}

TEST_F(VoiceChatTest, DictationAfterATaskThatHeardNothingHasNoLeadingSpace)
{
    begin(true);
    task().fail();
    EXPECT_EQ(taskCount(), 2);
    task().partial(QStringLiteral("ok"));
    EXPECT_EQ(dictated, QStringList({"", "ok"}));
}

TEST_F(VoiceChatTest, ConversationEndsTheUtterance1600msAfterTheLastPartial)
{
    begin(false);
    ASSERT_EQ(voice.phase(), VoiceChat::Phase::listening);
    task().partial(QStringLiteral("turn"));
    clock->advance(1000ms);
    task().partial(QStringLiteral("  turn on the lights \n"));
    clock->advance(1500ms);
    EXPECT_TRUE(utterances.isEmpty());
    EXPECT_EQ(voice.phase(), VoiceChat::Phase::listening);
    clock->advance(100ms);
    EXPECT_EQ(utterances, QStringList{"turn on the lights"});
    EXPECT_EQ(voice.phase(), VoiceChat::Phase::waiting);
    EXPECT_FALSE(devices->input->running());
    clock->advance(5000ms);
    EXPECT_EQ(utterances.size(), 1);
    EXPECT_EQ(voice.phase(), VoiceChat::Phase::waiting);
}

TEST_F(VoiceChatTest, ConversationFinishesOnAFinalResultOrAnErrorAfterWords)
{
    begin(false);
    task().final(QStringLiteral("stop the build"));
    EXPECT_EQ(utterances, QStringList{"stop the build"});

    voice.listen();
    task().partial(QStringLiteral("and then"));
    task().fail();
    EXPECT_EQ(utterances, QStringList({"stop the build", "and then"}));
    EXPECT_EQ(voice.phase(), VoiceChat::Phase::waiting);
}

TEST_F(VoiceChatTest, AnEmptyUtteranceStartsListeningOver)
{
    begin(false);
    task().partial(QStringLiteral(" \n "));
    clock->advance(1600ms);
    EXPECT_TRUE(utterances.isEmpty());
    EXPECT_EQ(voice.phase(), VoiceChat::Phase::listening);
    EXPECT_EQ(voice.heard(), u"");
    EXPECT_EQ(taskCount(), 2);

    task().fail(); // nothing heard: start over
    EXPECT_EQ(taskCount(), 3);
    EXPECT_EQ(voice.phase(), VoiceChat::Phase::listening);
}

TEST_F(VoiceChatTest, LateCallbacksOfAnEndedTaskChangeNothing)
{
    begin(true);
    ScriptedTask& first = task();
    voice.listen();
    first.partial(QStringLiteral("stale"));
    first.final(QStringLiteral("stale"));
    EXPECT_TRUE(dictated.isEmpty());
    EXPECT_EQ(voice.heard(), u"");
    EXPECT_EQ(taskCount(), 2);

    voice.stop();
    task().partial(QStringLiteral("late"));
    EXPECT_TRUE(dictated.isEmpty());
    EXPECT_EQ(voice.phase(), VoiceChat::Phase::off);
}

TEST_F(VoiceChatTest, StopSilencesTheSynthesizerAtOnceAndKeepsTheDictatedText)
{
    begin(true);
    task().final(QStringLiteral("hello"));
    task().partial(QStringLiteral("there"));
    voice.setPhase(VoiceChat::Phase::speaking);
    devices->synth->speaking = true;
    voice.stop();
    EXPECT_FALSE(devices->synth->speaking);
    EXPECT_EQ(voice.phase(), VoiceChat::Phase::off);
    EXPECT_EQ(voice.heard(), u"");
    EXPECT_EQ(voice.said(), u"hello");
    EXPECT_FALSE(devices->input->running());
    EXPECT_TRUE(task().cancelled());
}

TEST_F(VoiceChatTest, AFinishedUtteranceResumesListeningOnlyFromSpeaking)
{
    // The devices are made on the first start; a finish then, while stopped, starts nothing.
    EXPECT_EQ(devices->synth, nullptr);
    begin(false);
    voice.stop();
    devices->synth->finish();
    settle();
    EXPECT_EQ(voice.phase(), VoiceChat::Phase::off);
    EXPECT_EQ(devices->recognizerMade->tasks().size(), 1);

    begin(false);
    task().final(QStringLiteral("hi"));
    voice.setPhase(VoiceChat::Phase::speaking);
    devices->synth->speaking = true;
    devices->synth->finish(); // still speaking the next one
    settle();
    EXPECT_EQ(voice.phase(), VoiceChat::Phase::speaking);
    devices->synth->speaking = false;
    devices->synth->finish();
    settle();
    EXPECT_EQ(voice.phase(), VoiceChat::Phase::listening);
}

TEST_F(VoiceChatTest, PermissionsAndAvailabilityFailWithTheirSentences)
{
    devices->speechGranted = false;
    begin(true);
    EXPECT_EQ(voice.error(), u"Turn on the microphone in the desktop's sound settings, and in its privacy "
                             u"settings where it has them.");
    EXPECT_EQ(devices->microphoneAsks, 0);
    EXPECT_EQ(voice.phase(), VoiceChat::Phase::off);

    voice.clearError();
    devices->speechGranted = true;
    devices->microphoneGranted = false;
    begin(true);
    EXPECT_EQ(voice.error(), u"Turn on the microphone in the desktop's sound settings, and in its privacy "
                             u"settings where it has them.");
    EXPECT_EQ(devices->microphoneAsks, 1);

    voice.clearError();
    devices->microphoneGranted = true;
    devices->recognizerMade->available = false;
    begin(true);
    EXPECT_EQ(voice.error(), u"Speech recognition isn't available right now.");
    EXPECT_EQ(voice.phase(), VoiceChat::Phase::off);
}

TEST(VoiceChatDevices, NoRecognizerOrMicrophoneSaysSo)
{
    ScopedManualScheduler clock;
    ScopedVoiceDevices devices;
    devices->hasRecognizer = false;
    {
        VoiceChat voice;
        voice.start(true);
        settle();
        EXPECT_EQ(voice.error(), u"Speech recognition isn't available right now.");
    }
    devices->hasRecognizer = true;
    VoiceChat voice;
    voice.start(true);
    // The start made the microphone; it is started once the permissions are answered.
    devices->input->refuseStart = true;
    settle();
    EXPECT_EQ(voice.error(), u"Couldn't start the microphone.");
    EXPECT_EQ(voice.phase(), VoiceChat::Phase::off);

    // A microphone that gives out later ends dictation the same way.
    voice.clearError();
    devices->input->refuseStart = false;
    voice.start(true);
    settle();
    ASSERT_EQ(voice.phase(), VoiceChat::Phase::dictating);
    devices->input->fail();
    EXPECT_EQ(voice.error(), u"Couldn't start the microphone.");
    EXPECT_EQ(voice.phase(), VoiceChat::Phase::off);
}

TEST_F(VoiceChatTest, FiveErrorsInARowStopWithTheErrorShown)
{
    begin(true);
    for (int i = 0; i < 4; ++i)
        task().fail(QStringLiteral("The microphone went quiet."));
    task().partial(QStringLiteral("ok")); // a result starts the count again
    for (int i = 0; i < 4; ++i)
        task().fail(QStringLiteral("The microphone went quiet."));
    EXPECT_EQ(voice.phase(), VoiceChat::Phase::dictating);
    EXPECT_EQ(voice.error(), std::nullopt);
    task().fail(QStringLiteral("The microphone went quiet."));
    EXPECT_EQ(voice.phase(), VoiceChat::Phase::off);
    EXPECT_EQ(voice.error(), u"The microphone went quiet.");
    const qsizetype tasks = taskCount();
    settle();
    EXPECT_EQ(taskCount(), tasks);
}

TEST_F(VoiceChatTest, AStopOrANewStartAbandonsAStartWaitingForPermission)
{
    devices->holdAnswers = true;
    voice.start(true);
    voice.stop();
    devices->releaseAnswers();
    EXPECT_EQ(devices->microphoneAsks, 0);
    EXPECT_EQ(voice.phase(), VoiceChat::Phase::off);

    voice.start(true);
    voice.start(false);
    devices->releaseAnswers(); // both speech answers
    devices->releaseAnswers(); // the microphone answer of the second start only
    EXPECT_EQ(devices->microphoneAsks, 1);
    EXPECT_EQ(voice.phase(), VoiceChat::Phase::listening);
    EXPECT_EQ(taskCount(), 1);
}

TEST_F(VoiceChatTest, TheMicrophoneFeedsOnlyTheCurrentTask)
{
    begin(true);
    PushingAudioInput& mic = *devices->input;
    EXPECT_EQ(mic.push({mic.tone(1024), mic.tone(1024)}), 2);
    EXPECT_EQ(task().chunks(), 2);
    voice.stop();
    EXPECT_EQ(mic.push({mic.tone(1024)}), 0);
}

} // namespace
