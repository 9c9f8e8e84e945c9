#include "session/ReplyMerge.h"

#include "session/TranscriptCleanup.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

QStringList words(const QString& text)
{
    static const QRegularExpression space(QStringLiteral("\\s+"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    return text.split(space, Qt::SkipEmptyParts);
}

// The user's words in order, any run of white space between them; compiled once per message.
const QRegularExpression& echoPattern(const QString& userText)
{
    thread_local std::optional<QString> cachedText;
    thread_local QRegularExpression cached;
    if (cachedText != userText) {
        QStringList escaped;
        for (const QString& word : words(userText))
            escaped.append(QRegularExpression::escape(word));
        cached = QRegularExpression(escaped.join(QStringLiteral("\\s+")),
                                    QRegularExpression::CaseInsensitiveOption |
                                        QRegularExpression::UseUnicodePropertiesOption);
        cachedText = userText;
    }
    return cached;
}

qsizetype lastUserMessage(const QList<StreamMessage>& messages)
{
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        if (messages[i].role == MessageRole::stdin)
            return i;
    }
    return -1;
}

} // namespace

std::optional<qsizetype> ReplyMerge::echoEnd(const QString& cleaned, const QString& userText)
{
    const QRegularExpression& pattern = echoPattern(userText);
    if (!pattern.isValid())
        return std::nullopt;
    qsizetype lead = 0;
    while (lead < cleaned.size() && cleaned[lead].isSpace())
        ++lead;
    const QRegularExpressionMatch anchored = pattern.match(cleaned, lead, QRegularExpression::NormalMatch,
                                                           QRegularExpression::AnchorAtOffsetMatchOption);
    if (anchored.hasMatch())
        return anchored.capturedEnd();
    qsizetype end = -1;
    QRegularExpressionMatchIterator all = pattern.globalMatch(cleaned);
    while (all.hasNext())
        end = all.next().capturedEnd();
    if (end < 0)
        return std::nullopt;
    return end;
}

QString ReplyMerge::withoutEcho(const QString& agentText, const QString& userText)
{
    if (words(userText).isEmpty())
        return agentText;
    const QRegularExpression& pattern = echoPattern(userText);
    if (!pattern.isValid())
        return agentText;
    qsizetype lead = 0;
    while (lead < agentText.size() && (agentText[lead].isSpace() || agentText[lead] == u'>'))
        ++lead;
    const QRegularExpressionMatch anchored = pattern.match(agentText, lead, QRegularExpression::NormalMatch,
                                                           QRegularExpression::AnchorAtOffsetMatchOption);
    if (!anchored.hasMatch())
        return agentText;
    // The echo stands on lines of its own; a reply that merely begins with the same words stays.
    qsizetype end = anchored.capturedEnd();
    while (end < agentText.size() && agentText[end] != u'\n' && agentText[end] != u'\r' &&
           (agentText[end] == u' ' || agentText[end] == u'\t'))
        ++end;
    if (end < agentText.size() && agentText[end] != u'\n' && agentText[end] != u'\r')
        return agentText;
    while (end < agentText.size() && agentText[end].isSpace())
        ++end;
    return agentText.sliced(end);
}

std::optional<ReplyMerge> ReplyMerge::apply(const QList<StreamMessage>& messages, const QString& snapshot,
                                            const QList<QByteArray>& images, IncrementalCleanup* cleaner)
{
    const QString cleaned = cleaner ? cleaner->clean(snapshot) : cleanTranscript(snapshot);
    if (images.isEmpty() && QStringView(cleaned).trimmed().isEmpty())
        return std::nullopt;

    const qsizetype user = lastUserMessage(messages);
    QStringView rest(cleaned);
    QString echo;
    if (user >= 0) {
        const QString& userText = messages[user].text;
        const std::optional<qsizetype> end = echoEnd(cleaned, userText);
        if (!end)
            return std::nullopt;
        rest = rest.sliced(*end);
        echo = words(userText).join(u' ').toLower();
    }
    rest = rest.trimmed();
    if (rest.startsWith(u'>')) {
        qsizetype i = 0;
        while (i < rest.size() && (rest[i] == u'>' || rest[i].isSpace()))
            ++i;
        rest = rest.sliced(i);
    }

    QStringList kept;
    const QString quotedEcho = QStringLiteral("> ") + echo;
    const QStringView all = rest;
    for (qsizetype from = 0; from <= all.size();) {
        qsizetype to = all.indexOf(QStringView(u"\n\n"), from);
        if (to < 0)
            to = all.size();
        const QStringView trimmed = all.sliced(from, to - from).trimmed();
        from = to + 2;
        if (trimmed.isEmpty())
            continue;
        // Lower-casing can lengthen a text (İ becomes i and a combining dot), never to more than
        // twice its UTF-16 length the other way round: a longer paragraph cannot repeat the message.
        if (user >= 0 && trimmed.size() <= 2 * quotedEcho.size()) {
            const QString lower = trimmed.toString().toLower();
            if (lower == echo || lower == quotedEcho)
                continue;
        }
        kept.append(trimmed.toString());
    }

    ReplyMerge merge;
    if (user >= 0) {
        merge.messages = messages.mid(0, user + 1);
        merge.unchanged = user + 1;
        merge.replied = !kept.isEmpty() || !images.isEmpty();
    } else {
        merge.unchanged = messages.size();
        for (qsizetype i = 0; i < messages.size(); ++i) {
            if (messages[i].role == MessageRole::stdout || messages[i].role == MessageRole::status) {
                merge.unchanged = i;
                break;
            }
        }
        for (const StreamMessage& m : messages) {
            if (m.role != MessageRole::stdout && m.role != MessageRole::status)
                merge.messages.append(m);
        }
    }
    if (!kept.isEmpty() || !images.isEmpty())
        merge.messages.append(
            StreamMessage::make(MessageRole::stdout, kept.join(QStringLiteral("\n\n")), images));
    return merge;
}
