// A long chat opening: 2,000 messages, user questions and agent replies with prose, lists and long
// code blocks, each cleaned, parsed and laid out as its bubble for a 720 px wide transcript, as the
// transcript does for every row it measures. Beside it, alternating in the same run, the floor: the
// same words laid out as plain text in one QTextDocument of the same width. The bubbles should cost
// at most three times the bare document.
#include "Alternation.h"
#include "core/StreamMessage.h"
#include "core/ThemeMode.h"
#include "session/MessageLayout.h"
#include "session/TranscriptCleanup.h"
#include "ui/Theme.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kMessages = 2000;
constexpr qreal kWidth = 720;

QString codeBlock(int n)
{
    QString code = QStringLiteral("```cpp\n");
    for (int line = 0; line < 40; ++line)
        code +=
            QStringLiteral(
                "    if (tokens[%1].kind == Token::quoted && !escaped(tokens[%1])) out.append(next(%2));\n")
                .arg(line)
                .arg(n);
    return code + QStringLiteral("```\n");
}

const QList<StreamMessage>& messages()
{
    static const QList<StreamMessage> all = [] {
        QList<StreamMessage> out;
        out.reserve(kMessages);
        for (int i = 0; i < kMessages; ++i) {
            if (i % 2 == 0) {
                out.append(StreamMessage::make(
                    MessageRole::stdin, QStringLiteral("Please look at the parser again, message %1: quoted "
                                                       "strings still lose their escapes.")
                                            .arg(i)));
                continue;
            }
            QString reply =
                QStringLiteral("## Step %1\n\nI read the tokenizer and found where **quoted strings** lose "
                               "their escapes in `tokenize()`; see https://example.com/issues/%1 for the "
                               "report. The fix keeps the old behaviour for plain words.\n\n"
                               "- read `parser.cpp`\n- fix the escape branch\n- add a test case\n\n")
                    .arg(i);
            reply += codeBlock(i);
            reply += QStringLiteral("\nThen the whole suite ran green.\n");
            out.append(StreamMessage::make(MessageRole::stdout, reply));
        }
        return out;
    }();
    return all;
}

// The floor: every message's text, one after the other, in one plain document laid out to the end.
void documentRun(const QList<StreamMessage>& all)
{
    QString text;
    for (const StreamMessage& message : all) {
        text += message.text;
        text += u'\n';
    }
    QTextDocument document;
    document.setDefaultFont(Theme::font(ThemeMode::dos, 14, false));
    document.setTextWidth(kWidth);
    document.setPlainText(text);
    benchmark::DoNotOptimize(document.documentLayout()->documentSize());
}

// The transcript: each message's display text and its bubble, laid out for the row's width.
void transcriptRun(const QList<StreamMessage>& all)
{
    qreal height = 0;
    for (const StreamMessage& message : all) {
        const QString shown =
            message.role == MessageRole::stdout ? cleanTranscript(message.text) : message.text;
        const MessageLayout layout(message, shown, ThemeMode::dos, kWidth, 1);
        height += layout.height();
    }
    benchmark::DoNotOptimize(height);
}

void BM_OpenLongTranscript(benchmark::State& state)
{
    const QList<StreamMessage>& all = messages();
    bench::alternate(
        state, "transcript: 2,000 messages laid out", 3.0, [&] { documentRun(all); },
        [&] { transcriptRun(all); });
}

} // namespace

BENCHMARK(BM_OpenLongTranscript)
    ->Iterations(5)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    messages();
    return bench::run(argc, argv);
}
