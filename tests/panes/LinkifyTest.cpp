/*
 * Checks address detection in plain text and its use on a QTextDocument. detectLinks reports each
 * address with its position, length and URL, while linkified returns a new document in which web
 * addresses have become anchors. The links helper reads those anchors back as text and target
 * pairs, so a test can compare the whole result at once.
 */
#include "panes/Linkify.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

struct LinkRun
{
    QString text;
    QString href;
    bool operator==(const LinkRun&) const = default;
};

// The linked runs of a document, merged where neighbours carry the same target.
QList<LinkRun> links(const QTextDocument& document)
{
    QList<LinkRun> out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Qt starts a new fragment wherever the character format changes, so one link with mixed
        // formatting arrives in several pieces.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QString href = f.charFormat().anchorHref();
            if (href.isEmpty())
                continue;
            // Only the last run is compared, and unlinked text between is skipped, so two separate
            // links in a row with the same target would also become one run.
            if (!out.isEmpty() && out.last().href == href)
                out.last().text += f.text();
            else
                out.append({f.text(), href});
        }
    }
    return out;
}

} // namespace

TEST(LinkifyTest, DetectsAddressesAndLeavesPunctuationOutside)
{
    struct Case
    {
        QString text;
        QStringList urls;
    } cases[] = {
        {"see https://example.com/a?b=1.", {"https://example.com/a?b=1"}},
        {"(at www.example.org/x) done", {"http://www.example.org/x"}},
        {"wiki https://en.wikipedia.org/wiki/Foo_(bar), ok", {"https://en.wikipedia.org/wiki/Foo_(bar)"}},
        {"mail me@example.com or visit example.com", {"mailto:me@example.com", "http://example.com"}},
        {"file main.cpp and v1.2.3 are not links", {}},
        {"", {}},
        // Only what holds "://", "mailto:" or a dot before a label can be an address.
        {"Sentences end. Then more, and: colons; ellipses... (none here).", {}},
        {"ends with a dot.", {}},
        {"ftp://x", {"ftp://x"}},
        {"write mailto:a@b", {"mailto:a@b"}},
        {"host-1.io:8080/p", {"http://host-1.io:8080/p"}},
        {"at a@b.co.", {"mailto:a@b.co"}},
    };
    for (const Case& c : cases) {
        QStringList got;
        for (const DetectedLink& link : detectLinks(c.text))
            got << link.url.toString();
        EXPECT_EQ(got, c.urls) << c.text.toStdString();
    }
    const QList<DetectedLink> one = detectLinks("go https://a.io now");
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].start, 3);
    EXPECT_EQ(one[0].length, 12);
}

TEST(LinkifyTest, LinksBareWebAddressesOnly)
{
    QTextDocument document;
    document.setPlainText("Read https://example.com/doc and write to me@example.com\nor mailto:x@y.org");
    const std::unique_ptr<QTextDocument> out = linkified(document);
    EXPECT_EQ(out->toPlainText(), document.toPlainText());
    // detectLinks also finds mail addresses, but linkified leaves both the bare and the mailto:
    // form as plain text.
    EXPECT_EQ(links(*out), QList<LinkRun>({{"https://example.com/doc", "https://example.com/doc"}}));
    // The input is never touched.
    EXPECT_TRUE(links(document).isEmpty());
}

TEST(LinkifyTest, AnExistingLinkWins)
{
    QTextDocument document;
    document.setHtml(
        R"(Docs: <a href="https://docs.example.com">https://example.com/guide</a> and https://b.example.com)");
    const std::unique_ptr<QTextDocument> out = linkified(document);
    // The first link's text is itself an address, yet it keeps its own target instead of gaining
    // one from the text.
    EXPECT_EQ(links(*out), QList<LinkRun>({{"https://example.com/guide", "https://docs.example.com"},
                                           {"https://b.example.com", "https://b.example.com"}}));

    // An address that only partly carries a link is not split around it.
    QTextDocument partial;
    partial.setHtml(R"(x https://example.com/<a href="https://other.example">part</a>/rest y)");
    // The detected address would run across "part", which already has a target, so the text on
    // both sides stays unlinked.
    EXPECT_EQ(links(*linkified(partial)), QList<LinkRun>({{"part", "https://other.example"}}));
}

TEST(LinkifyTest, PositionsHoldAcrossParagraphsAndFormats)
{
    QTextDocument document;
    // The first paragraph has 15 characters and its separator counts as one, so the address starts
    // at 16 + 5 = 21 in the document. An offset counted only within the second paragraph would
    // link the wrong text.
    document.setHtml("<p><b>first</b> paragraph</p><p>then <i>https://x.example.com/p</i> here</p>");
    const std::unique_ptr<QTextDocument> out = linkified(document);
    const QList<LinkRun> runs = links(*out);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].text, "https://x.example.com/p");
    // The italic of the linked text stays.
    QTextCursor cursor(out.get());
    // charFormat() describes the character before the cursor, hence the + 1 to look at the "x".
    // Positions in the plain text match the document's here, because each paragraph break is one
    // character in both.
    cursor.setPosition(out->toPlainText().indexOf("x.example") + 1);
    EXPECT_TRUE(cursor.charFormat().fontItalic());
}
