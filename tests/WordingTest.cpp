// Every text the app can show is a string literal under src/ (or a display key of a desktop entry
// under resources/). This walks all of them and fails on the words of the platform the texts were
// first written for: its devices, its gestures, its programs. docs/wording.md says what stands in
// their place; the literals kept here are ids, keys and names that peers, stored files or other
// programs read.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct Literal
{
    QString file;
    int line = 0;
    QString text;
};

// The string literals of one C++ source, adjacent ones joined as the compiler joins them, with
// comments and character literals skipped. Escapes are kept as written ("\u2026" stays six
// characters): the words looked for are plain ASCII.
QList<Literal> literals(const QString& file, const QString& source)
{
    QList<Literal> out;
    const qsizetype n = source.size();
    int line = 1;
    qsizetype i = 0;
    const auto identifierChar = [&](qsizetype at) {
        return at >= 0 && at < n && (source[at].isLetterOrNumber() || source[at] == u'_');
    };
    // Reads one ordinary literal whose opening quote is at i; returns the index past its closing
    // quote.
    const auto readQuoted = [&](qsizetype at, QString& text) {
        qsizetype j = at + 1;
        while (j < n && source[j] != u'"') {
            if (source[j] == u'\\' && j + 1 < n) {
                text += source[j];
                ++j;
            }
            if (source[j] == u'\n')
                ++line;
            text += source[j];
            ++j;
        }
        return j + 1;
    };
    static const QRegularExpression rawStart(QStringLiteral("\\G(?:u8|u|U|L)?R\"([^()\\\\ ]{0,16})\\("));
    while (i < n) {
        const QChar c = source[i];
        if (c == u'\n') {
            ++line;
            ++i;
            continue;
        }
        if (c == u'/' && i + 1 < n && source[i + 1] == u'/') {
            while (i < n && source[i] != u'\n')
                ++i;
            continue;
        }
        if (c == u'/' && i + 1 < n && source[i + 1] == u'*') {
            const qsizetype end = source.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            line += int(QStringView(source).mid(i, stop - i).count(u'\n'));
            i = stop;
            continue;
        }
        if (!identifierChar(i - 1)) {
            const QRegularExpressionMatch raw = rawStart.match(source, i);
            if (raw.hasMatch()) {
                const QString close = u')' + raw.captured(1) + u'"';
                const qsizetype body = raw.capturedEnd();
                const qsizetype end = source.indexOf(close, body);
                const qsizetype stop = end < 0 ? n : end;
                const QString text = source.mid(body, stop - body);
                out.append({file, line, text});
                line += int(text.count(u'\n'));
                i = end < 0 ? n : end + close.size();
                continue;
            }
        }
        if (c == u'\'') {
            // A digit separator (1'000) sits between digits; a character literal starts anywhere
            // else, its prefix (u, U, L, u8) included.
            const bool separator =
                i > 0 && source[i - 1].isDigit() && i + 1 < n && source[i + 1].isLetterOrNumber();
            if (!separator) {
                qsizetype j = i + 1;
                while (j < n && source[j] != u'\'' && source[j] != u'\n')
                    j += source[j] == u'\\' ? 2 : 1;
                i = j + 1;
                continue;
            }
        }
        if (c == u'"') {
            const int start = line;
            QString text;
            qsizetype j = readQuoted(i, text);
            // Adjacent literals, with only blanks and comments between them, are one text.
            for (;;) {
                qsizetype k = j;
                int gap = 0;
                for (;;) {
                    while (k < n && source[k].isSpace()) {
                        gap += source[k] == u'\n';
                        ++k;
                    }
                    if (k + 1 < n && source[k] == u'/' && source[k + 1] == u'/') {
                        while (k < n && source[k] != u'\n')
                            ++k;
                        continue;
                    }
                    break;
                }
                if (k >= n || source[k] != u'"')
                    break;
                line += gap;
                j = readQuoted(k, text);
            }
            out.append({file, start, text});
            i = j;
            continue;
        }
        ++i;
    }
    return out;
}

// The values of a desktop entry's keys that the desktop shows.
QList<Literal> desktopTexts(const QString& file, const QString& text)
{
    static const QRegularExpression shown(
        QStringLiteral("^(Name|GenericName|Comment|Keywords)(\\[[^]]*\\])?="));
    QList<Literal> out;
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch m = shown.match(lines[i]);
        if (m.hasMatch())
            out.append({file, int(i + 1), lines[i].mid(m.capturedEnd())});
    }
    return out;
}

// The other platform's words: its computers and phones named as if they were this one, its
// settings, its gestures and its programs.
const QList<QRegularExpression>& otherPlatformWords()
{
    static const QList<QRegularExpression> words = [] {
        QList<QRegularExpression> list;
        for (const char* pattern :
             {"\\bmac\\b", "\\biphone", "\\bios\\b", "\\btap(s|ped|ping)?\\b", "\\bswip(e|es|ed|ing)\\b",
              "\\bpull(s|ing)? down\\b", "\\bwindows tray\\b", "relay-pair", "\\bthis phone\\b",
              "\\bthis device\\b", "\\bphone alone\\b", "icloud drive", "ios settings"})
            list.append(
                QRegularExpression(QString::fromLatin1(pattern), QRegularExpression::CaseInsensitiveOption));
        return list;
    }();
    return words;
}

struct Kept
{
    // The whole literal, exactly.
    QString text;
    // The one file it is kept in, under src/; empty: anywhere.
    QString file;
    const char* why;
};

const QList<Kept>& kept()
{
    static const QList<Kept> list{
        {QStringLiteral("mac"), {}, "the legacy home base's id, stored and sent"},
        {QStringLiteral("mac:"), {}, "the prefix of agent-session row ids"},
        {QStringLiteral("this-mac"), {}, "the id of the home base on this computer, stored"},
        {QStringLiteral("/mac-sessions"), {}, "a home-base request path"},
        {QStringLiteral("/mac-sessions/delete"), {}, "a home-base request path"},
        {QStringLiteral("farcall-mac.log"), {}, "the home base's log file name"},
        {QStringLiteral("tap"), QStringLiteral("panes/RemotePage.cpp"),
         "the input kind a remote page's server reads"},
        {QStringLiteral("iphone"), {}, "a symbol name"},
        {QStringLiteral("laptopcomputer.and.iphone"), {}, "a symbol name"},
        {QStringLiteral("Mac"), QStringLiteral("app/BuiltInService.cpp"),
         "the computer name the built-in server is started with when the system gives none; the server "
         "shows it to paired phones"},
    };
    return list;
}

bool isKept(const Literal& literal, const QString& root)
{
    const QString relative = QDir(root).relativeFilePath(literal.file);
    for (const Kept& k : kept()) {
        if (k.text == literal.text && (k.file.isEmpty() || k.file == relative))
            return true;
    }
    return false;
}

// "file:line: text" for every literal that speaks of the other platform.
QStringList findings(const QList<Literal>& texts, const QString& root)
{
    QStringList out;
    for (const Literal& literal : texts) {
        if (isKept(literal, root))
            continue;
        for (const QRegularExpression& word : otherPlatformWords()) {
            if (word.match(literal.text).hasMatch()) {
                out.append(QDir(root).relativeFilePath(literal.file) + u':' + QString::number(literal.line) +
                           QStringLiteral(": ") + literal.text);
                break;
            }
        }
    }
    return out;
}

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QList<Literal> sourceTexts(const QString& root)
{
    QList<Literal> out;
    QDirIterator it(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out.append(literals(path, readText(path)));
    }
    return out;
}

} // namespace

TEST(WordingTest, TheReaderFindsTheTextsAsTheCompilerSeesThem)
{
    struct Case
    {
        const char* source;
        QStringList texts;
    };
    const QList<Case> cases{
        {"a(\"one\"); // \"in a comment\"\n", {QStringLiteral("one")}},
        {"/* \"in a block\" */ b(\"two\");", {QStringLiteral("two")}},
        {"c(\"joined \"\n  \"across lines\");", {QStringLiteral("joined across lines")}},
        {"d(\"escaped \\\" quote\");", {QStringLiteral("escaped \\\" quote")}},
        {"e('\"'); f(\"after a quote character\");", {QStringLiteral("after a quote character")}},
        {"g(u'x', 1'000); h(\"after a separator\");", {QStringLiteral("after a separator")}},
        {"i(R\"(raw \"with\" quotes)\"); j(R\"x(a )\" b)x\");",
         {QStringLiteral("raw \"with\" quotes"), QStringLiteral("a )\" b")}},
        {"k(QStringLiteral(\"first\") + QStringLiteral(\"second\"));",
         {QStringLiteral("first"), QStringLiteral("second")}},
    };
    for (const Case& c : cases) {
        QStringList texts;
        for (const Literal& l : literals(QStringLiteral("x.cpp"), QString::fromUtf8(c.source)))
            texts.append(l.text);
        EXPECT_EQ(texts, c.texts) << c.source;
    }
}

TEST(WordingTest, PlantedWordsAreCaughtAndKeptIdsAreNot)
{
    const QString root = QStringLiteral("/src");
    struct Case
    {
        const char* file;
        const char* source;
        bool caught;
    };
    const QList<Case> cases{
        {"/src/a/A.cpp", "t(\"Can't reach the Mac.\");", true},
        {"/src/a/A.cpp", "t(\"Tap + to chat\");", true},
        {"/src/a/A.cpp", "t(\"Swipe left to \"\n\"restore.\");", true},
        {"/src/a/A.cpp", "t(\"Sent mail didn't load. Pull down to try again.\");", true},
        {"/src/a/A.cpp", "t(\"Calendar: This iPhone\");", true},
        {"/src/a/A.cpp", "t(\"Every calendar in iOS Settings\");", true},
        {"/src/a/A.cpp", "t(\"run bin/relay-pair --link\");", true},
        {"/src/a/A.cpp", "t(\"(Windows tray: Show pairing code)\");", true},
        {"/src/a/A.cpp", "t(\"the vault on this phone\");", true},
        {"/src/a/A.cpp", "t(\"ON THIS DEVICE\");", true},
        {"/src/a/A.cpp", "t(\"Mac\");", true},
        {"/src/a/A.cpp", "t(\"tap\");", true},
        {"/src/app/BuiltInService.cpp", "t(\"Mac\");", false},
        {"/src/panes/RemotePage.cpp", "t(\"tap\");", false},
        {"/src/a/A.cpp", "id == u\"mac\"; path(\"/mac-sessions\"); symbol(\"laptopcomputer.and.iphone\");",
         false},
        {"/src/a/A.cpp", "// The Mac's own comment may say so.\nt(\"Press F5 to try again.\");", false},
        {"/src/a/A.cpp", "t(\"Pair a phone\u2026\"); t(\"TarnvalesWidgetMac\"); t(\"macHost\");", false},
        {"/src/a/A.cpp", "t(\"desktop taps\");", true},
        {"/src/a/A.cpp", "t(\"the tape\"); t(\"Machine\"); t(\"audios\");", false},
    };
    for (const Case& c : cases) {
        const QStringList found =
            findings(literals(QString::fromUtf8(c.file), QString::fromUtf8(c.source)), root);
        EXPECT_EQ(!found.isEmpty(), c.caught) << c.file << ": " << c.source << "\n"
                                              << found.join(u'\n').toStdString();
    }
}

TEST(WordingTest, NoTextOfTheAppSpeaksOfTheOtherPlatform)
{
    const QString root = QStringLiteral(DUNMERE_SOURCE_DIR);
    const QList<Literal> texts = sourceTexts(root);
    // The walk reads the sources at all: a wrong folder would find nothing and pass.
    ASSERT_GT(texts.size(), 5000);

    QList<Literal> entries;
    QDirIterator it(QStringLiteral(DUNMERE_RESOURCES_DIR), {QStringLiteral("*.desktop")}, QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        entries.append(desktopTexts(path, readText(path)));
    }
    ASSERT_FALSE(entries.isEmpty());

    const QStringList found = findings(texts + entries, root);
    EXPECT_TRUE(found.isEmpty()) << "texts that name another platform's devices, gestures or programs "
                                    "(see docs/wording.md):\n"
                                 << found.join(u'\n').toStdString();
}

TEST(WordingTest, EveryKeptLiteralIsStillInTheSources)
{
    // A kept entry that no source holds any more would keep a word nobody needs.
    const QString root = QStringLiteral(DUNMERE_SOURCE_DIR);
    const QList<Literal> texts = sourceTexts(root);
    for (const Kept& k : kept()) {
        const bool present = std::any_of(texts.cbegin(), texts.cend(), [&](const Literal& l) {
            return l.text == k.text && (k.file.isEmpty() || QDir(root).relativeFilePath(l.file) == k.file);
        });
        EXPECT_TRUE(present) << k.text.toStdString() << " (" << k.why << ")";
    }
}
