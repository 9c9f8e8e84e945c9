#pragma once

#include <QString>

#include <vector>

// A reply as JSON string content, and where each character of the reply ends in it: a frame that
// carries the reply's start is a head, a prefix of the escaped reply and a tail, cut without
// escaping the reply again for every frame.
struct EscapedReply
{
    QString text;
    std::vector<qsizetype> ends; // ends[i]: length of the escaped form of the first i characters

    explicit EscapedReply(const QString& reply)
    {
        text.reserve(reply.size() + reply.size() / 8);
        ends.reserve(size_t(reply.size()) + 1);
        ends.push_back(0);
        for (const QChar c : reply) {
            append(text, c);
            ends.push_back(text.size());
        }
    }

    static void append(QString& out, QChar c)
    {
        switch (c.unicode()) {
        case u'"':
            out += QStringLiteral("\\\"");
            break;
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
};
