// Dictation through the real microphone of the suite's private sound server (see scripts/test):
// spoken words reach the recognizer and come back into the chat screen's composer.
#include "SessionTestSupport.h"
#include "panes/VoiceChat.h"
#include "session/ChatAlert.h"
#include "session/ChatComposer.h"
#include "session/ChatVoiceModel.h"
#include "session/SessionDetailModel.h"
#include "support/SoundServer.h"

#include <gtest/gtest.h>

namespace {

class DictationOnTheSoundServer : public ::testing::Test, public ChatScreenFixture
{
protected:
    void SetUp() override
    {
        if (const QString why = SoundServer::unavailable(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
    }
};

TEST_F(DictationOnTheSoundServer, SpokenWordsComeBackIntoTheComposer)
{
    const Clip phrase = spoken(QStringLiteral("hello world"));
    if (phrase.samples.empty())
        GTEST_SKIP() << "espeak-ng is not installed";
    const Session s = chat(base.id, QStringLiteral("c1"));
    list({s});
    view->navigation().setPath({Route::chat(s.chatKey())});
    SessionDetailModel model(*view, s.chatKey());
    ChatVoiceModel& voice = model.voice();
    ChatComposer& composer = model.composer();
    composer.setDraft(QStringLiteral("Note:"));

    voice.toggleDictation();
    ASSERT_TRUE(waitUntil([&] { return voice.voice().phase() == VoiceChat::Phase::dictating; }))
        << (voice.voiceError().text() ? voice.voiceError().text()->toStdString() : std::string());
    // The microphone opens on its own thread: the phrase is said again until words come back (what
    // they are is the recognizer's business, not this test's).
    const auto heardSomething = [&] { return composer.draft().size() > QStringLiteral("Note: ").size(); };
    for (int said = 0; said < 3 && !heardSomething(); ++said) {
        ClipPlayer mouth(SoundServer::output(SoundServer::kMouth), phrase);
        ASSERT_TRUE(waitUntil([&] { return mouth.done() || heardSomething(); }, 20000));
        waitUntil(heardSomething, 5000);
    }
    EXPECT_TRUE(heardSomething()) << composer.draft().toStdString();
    EXPECT_TRUE(composer.draft().startsWith(QStringLiteral("Note: "))) << composer.draft().toStdString();
    voice.toggleDictation();
    EXPECT_EQ(voice.voice().phase(), VoiceChat::Phase::off);
}

} // namespace
