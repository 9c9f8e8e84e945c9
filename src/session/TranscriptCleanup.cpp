#include "session/TranscriptCleanup.h"

#include "core/TextPrefix.h"

#include <algorithm>
#include <array>

// Replies arrive as snapshots of the whole output so far, so these functions see every byte of a
// reply many times over. They write into buffers sized once and copy ranges, never a character at
// a time through QString::append, and never build a list of lines.

namespace {

constexpr char16_t kEsc = 27;
constexpr char16_t kBel = 7;
constexpr char16_t kCr = 13;
constexpr char16_t kLf = 10;

bool isSpaceOrTab(QChar c)
{
    // The space separators and the tab.
    return c == u' ' || c == u'\t' || (c.unicode() > 127 && c.category() == QChar::Separator_Space);
}

QStringView trimSpacesAndTabs(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceOrTab(text[begin]))
        ++begin;
    while (end > begin && isSpaceOrTab(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

bool isFenceMarker(QStringView line)
{
    return trimSpacesAndTabs(line).startsWith(u"```");
}

// A buffer written by index: sized once for the most it can hold, cut to what was written.
class Writer
{
public:
    explicit Writer(qsizetype capacity)
    {
        m_text.resize(capacity);
        m_data = m_text.data();
    }
    void put(QChar c) { m_data[m_size++] = c; }
    void put(QStringView text)
    {
        std::copy(text.begin(), text.end(), m_data + m_size);
        m_size += text.size();
    }
    qsizetype size() const { return m_size; }
    QStringView view() const { return QStringView(m_data, m_size); }
    bool isEmpty() const { return m_size == 0; }
    QChar back() const { return m_data[m_size - 1]; }
    void chop(qsizetype n) { m_size -= n; }
    QString take()
    {
        m_text.truncate(m_size);
        return std::move(m_text);
    }

private:
    QString m_text;
    QChar* m_data = nullptr;
    qsizetype m_size = 0;
};

// The length of a "(using <tool>…)" or "(using a tool...)" note starting at i, or 0.
qsizetype toolNoteAt(QStringView text, qsizetype i)
{
    static constexpr QStringView kOpen = u"(using ";
    if (!text.sliced(i).startsWith(kOpen))
        return 0;
    const qsizetype n = text.size();
    const qsizetype j = i + kOpen.size();
    const auto closesAt = [&](qsizetype k) -> qsizetype {
        if (k < n && text[k] == u'…')
            ++k;
        else if (k + 2 < n && text[k] == u'.' && text[k + 1] == u'.' && text[k + 2] == u'.')
            k += 3;
        else
            return -1;
        return k < n && text[k] == u')' ? k + 1 : -1;
    };
    qsizetype k = j;
    while (k < n && text[k].unicode() < 128 && (text[k].isLetterOrNumber() || text[k] == u'_'))
        ++k;
    qsizetype end = k > j ? closesAt(k) : -1;
    if (end < 0 && text.sliced(j).startsWith(u"a tool"))
        end = closesAt(j + 6);
    return end < 0 ? 0 : end - i;
}

// One pass for three rules, in their order's effect: a no-break space is a space, a note about
// tool use goes with all white space before it, and a run of two or more spaces or tabs becomes one
// space.
QString tidySpaces(QStringView text)
{
    Writer out(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        QChar c = text[i];
        if (c == QChar(0x00a0))
            c = u' ';
        if (c == u'(') {
            if (const qsizetype note = toolNoteAt(text, i)) {
                while (!out.isEmpty() && out.back().isSpace())
                    out.chop(1);
                i += note;
                continue;
            }
        }
        if (c == u' ' || c == u'\t') {
            qsizetype j = i + 1;
            while (j < n && (text[j] == u' ' || text[j] == u'\t' || text[j] == QChar(0x00a0)))
                ++j;
            out.put(j - i >= 2 ? QChar(u' ') : c);
            i = j;
            continue;
        }
        out.put(c);
        ++i;
    }
    return out.take();
}

bool startsWithAny(QStringView line, std::initializer_list<QStringView> prefixes)
{
    for (QStringView p : prefixes) {
        if (line.startsWith(p))
            return true;
    }
    return false;
}

// A number, "." or ")" and a space at the start.
bool startsNumbered(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && line[i].isDigit())
        ++i;
    return i > 0 && i + 1 < line.size() && (line[i] == u'.' || line[i] == u')') && line[i + 1] == u' ';
}

bool endsSentence(QStringView text)
{
    if (text.isEmpty())
        return false;
    const QChar last = text.back();
    return last == u'.' || last == u'!' || last == u'?' || last == u';' || last == u':';
}

bool continues(QStringView current, QStringView line)
{
    if (startsWithAny(line, {u"- ", u"* ", u"#", u"```", u">", u"Next:", u"+ ", u"|"}))
        return false;
    if (startsNumbered(line))
        return false;
    if (current.startsWith(u'#') || current.startsWith(u'|'))
        return false;
    return !endsSentence(current);
}

bool isSentenceEnd(QChar c)
{
    return c == u'.' || c == u'!' || c == u'?';
}

bool hasLetter(QStringView line)
{
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c.unicode() < 128) {
            if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
                return true;
            continue;
        }
        char32_t code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < line.size() && line[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, line[i + 1]);
            ++i;
        }
        if (QChar::isLetter(code) || QChar::isMark(code))
            return true;
    }
    return false;
}

} // namespace

QString flattenTerminalOutput(const QString& text)
{
    const qsizetype n = text.size();
    const QChar* in = text.constData();
    Writer out(n);

    // Text with nothing to replay (most prose) only loses its blank lines and the spaces around
    // each line: whole lines are copied.
    const bool plain = std::none_of(in, in + n, [](QChar c) {
        const char16_t u = c.unicode();
        return (u < 32 && u != u'\t' && u != u'\n') || u == 127;
    });
    if (plain) {
        const QStringView all(text);
        for (qsizetype start = 0; start <= n;) {
            qsizetype end = all.indexOf(u'\n', start);
            if (end < 0)
                end = n;
            const QStringView trimmed = trimSpacesAndTabs(all.sliced(start, end - start));
            if (!trimmed.isEmpty()) {
                if (!out.isEmpty())
                    out.put(QChar(kLf));
                out.put(trimmed);
            }
            start = end + 1;
        }
        return out.take();
    }

    // The line being drawn, replayed apart from the finished lines.
    Writer line(n);
    const auto endLine = [&] {
        const QStringView trimmed = trimSpacesAndTabs(line.view());
        if (!trimmed.isEmpty()) {
            if (!out.isEmpty())
                out.put(QChar(kLf));
            out.put(trimmed);
        }
        line.chop(line.size());
    };
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = in[i].unicode();
        if (c == kLf) {
            endLine();
            ++i;
        } else if (c == kCr) {
            if (i + 1 < n && in[i + 1] == u'\n') {
                endLine();
                i += 2;
            } else {
                // The terminal draws the line again from its start.
                line.chop(line.size());
                ++i;
            }
        } else if (c == 8 || c == 127) {
            if (line.size() >= 2 && line.back().isLowSurrogate())
                line.chop(2);
            else if (!line.isEmpty())
                line.chop(1);
            ++i;
        } else if (c == kEsc) {
            if (i + 1 >= n) {
                ++i;
            } else if (in[i + 1] == u']') {
                // An operating-system command runs to BEL or ESC backslash.
                qsizetype j = i + 2;
                while (j < n && in[j] != kBel && !(in[j] == kEsc && j + 1 < n && in[j + 1] == u'\\'))
                    ++j;
                i = j >= n ? n : (in[j] == kBel ? j + 1 : j + 2);
            } else if (in[i + 1] == u'[') {
                // A control sequence ends at its final byte, 0x40 to 0x7E.
                qsizetype j = i + 2;
                while (j < n && !(in[j].unicode() >= 0x40 && in[j].unicode() <= 0x7e))
                    ++j;
                i = j >= n ? n : j + 1;
            } else {
                const bool pair = in[i + 1].isHighSurrogate() && i + 2 < n && in[i + 2].isLowSurrogate();
                i += pair ? 3 : 2;
            }
        } else if (c == u'\t' || (c >= 32 && c != 127)) {
            line.put(in[i]);
            ++i;
        } else {
            ++i;
        }
    }
    endLine();
    return out.take();
}

bool isNoiseLine(QStringView line)
{
    static constexpr std::array<QStringView, 21> kNoisePhrases{
        u"claude code",  u"claude max",        u"screen reader mode", u"generating",
        u"thinking",     u"working",           u"baked for",          u"you've used",
        u"youve used",   u"transcript saving", u"auto mode on",       u"claude_code_",
        u"fable ",       u"grok build",        u"? for help",         u"waiting for response",
        u"pty attached", u"reattached",        u"process exited",     u"/users/",
        u"/private/"};
    static constexpr std::array<QStringView, 3> kAnywhere{u"transcript saving", u"auto mode on",
                                                          u"claude_code_"};

    // The phrases are plain ASCII: the line lowered letter by letter in ASCII finds them as the
    // fully lowered line would (no other letter lowers to one of theirs in a terminal's output),
    // and the searches stay plain comparisons.
    thread_local QString buffer;
    buffer.resize(line.size());
    QChar* lowered = buffer.data();
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char16_t u = line[i].unicode();
        lowered[i] = QChar(u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u);
    }
    const QStringView lower(lowered, line.size());
    // Most lines begin with a letter no phrase begins with.
    static constexpr QStringView kFirsts = u"csgtwbyaf?pr/";
    if (!lower.isEmpty() && kFirsts.contains(lower.front())) {
        for (QStringView phrase : kNoisePhrases) {
            if (lower.startsWith(phrase))
                return true;
        }
    }
    // One pass for the three phrases that count anywhere, trying each only where it could begin.
    for (qsizetype i = 0; i < lower.size(); ++i) {
        const QChar c = lower[i];
        if (c != u't' && c != u'a' && c != u'c')
            continue;
        const QStringView rest = lower.sliced(i);
        for (QStringView phrase : kAnywhere) {
            if (phrase.front() == c && rest.startsWith(phrase))
                return true;
        }
    }
    if (lower.startsWith(u"using ") && lower.contains(u".claude/"))
        return true;
    if (lower.startsWith(u"esc ") || lower.startsWith(u"you:"))
        return true;
    return !hasLetter(line);
}

qsizetype findFenceLine(QStringView text, qsizetype from, qsizetype to)
{
    // Backticks are rare in prose: the search looks for them and then checks where their line begins.
    const QStringView range = text.sliced(from, to - from);
    for (qsizetype tick = range.indexOf(u"```"); tick >= 0; tick = range.indexOf(u"```", tick + 1)) {
        qsizetype start = from + tick;
        while (start > 0 && isSpaceOrTab(text[start - 1]))
            --start;
        if (start == 0 || text[start - 1] == u'\n')
            return start;
    }
    return -1;
}

QString cleanProse(const QString& text)
{
    const QString tidied = tidySpaces(flattenTerminalOutput(text));
    const QStringView body = QStringView(tidied).trimmed();

    // Paragraphs, with a blank line after a sentence end directly followed by a capital letter.
    Writer out(body.size() * 3 + 2);
    QString current;
    const auto putSplitting = [&](QStringView paragraph) {
        qsizetype from = 0;
        for (qsizetype i = 0; i + 1 < paragraph.size(); ++i) {
            if (isSentenceEnd(paragraph[i]) && paragraph[i + 1] >= u'A' && paragraph[i + 1] <= u'Z') {
                out.put(paragraph.sliced(from, i + 1 - from));
                out.put(QStringView(u"\n\n"));
                from = i + 1;
            }
        }
        out.put(paragraph.sliced(from));
    };
    const auto close = [&] {
        const QStringView trimmed = trimSpacesAndTabs(current);
        if (!trimmed.isEmpty()) {
            if (!out.isEmpty())
                out.put(QStringView(u"\n\n"));
            putSplitting(trimmed);
        }
        current.clear();
    };
    qsizetype start = 0;
    while (start <= body.size()) {
        qsizetype end = body.indexOf(u'\n', start);
        if (end < 0)
            end = body.size();
        const QStringView line = trimSpacesAndTabs(body.sliced(start, end - start));
        if (line.isEmpty() || isNoiseLine(line)) {
            close();
        } else if (current.isEmpty()) {
            current = line.toString();
        } else if (continues(current, line)) {
            current.append(u' ');
            current.append(line);
        } else {
            close();
            current = line.toString();
        }
        start = end + 1;
    }
    close();
    return out.take();
}

QString cleanTranscript(const QString& raw)
{
    const QString text =
        raw.contains(u'\r') ? QString(raw).replace(QStringLiteral("\r\n"), QStringLiteral("\n")) : raw;
    const QStringView all(text);
    QString out;
    out.reserve(text.size());
    const auto putBlock = [&](QStringView block) {
        if (!out.isEmpty())
            out.append(QStringView(u"\n\n"));
        out.append(block);
    };

    // The lines between fences are one stretch of the text; a fence's lines are copied as they came,
    // its opening line trimmed and its closing line cut to its three backticks.
    qsizetype proseStart = 0;
    qsizetype fenceStart = -1; // where the open fence's lines begin (after its opening line)
    QString fenceHead;
    qsizetype start = 0;
    const auto flushProse = [&](qsizetype end) {
        if (end > proseStart) {
            const QString cleaned = cleanProse(all.sliced(proseStart, end - proseStart).toString());
            if (!cleaned.isEmpty())
                putBlock(cleaned);
        }
    };
    while (start <= all.size()) {
        qsizetype end = all.indexOf(u'\n', start);
        const bool last = end < 0;
        if (last)
            end = all.size();
        const QStringView line = all.sliced(start, end - start);
        const bool marker = isFenceMarker(line);
        if (fenceStart >= 0) {
            if (marker) {
                QString block = fenceHead;
                if (start > fenceStart)
                    block += u'\n' + all.sliced(fenceStart, start - 1 - fenceStart).toString();
                block += QStringLiteral("\n```");
                putBlock(block);
                fenceStart = -1;
                proseStart = end + 1;
            }
        } else if (marker) {
            // The stretch before the fence, without the line break that ends it.
            flushProse(start > proseStart ? start - 1 : proseStart);
            fenceHead = trimSpacesAndTabs(line).toString();
            fenceStart = end + 1;
        }
        if (last)
            break;
        start = end + 1;
    }
    if (fenceStart >= 0) {
        QString block = fenceHead;
        if (fenceStart <= all.size())
            block += u'\n' + all.sliced(fenceStart).toString();
        putBlock(block);
    } else {
        flushProse(all.size());
    }
    return out;
}

namespace {

// No escape sequence, redraw, backspace or other control character: the line replays as itself.
bool isSimpleLine(QStringView line)
{
    for (const QChar c : line) {
        const char16_t u = c.unicode();
        if ((u < 32 && u != u'\t') || u == 127)
            return false;
    }
    return true;
}

// The places in text[from, to) where cleanTranscript splits into independent parts, given that the
// cleanup starts fresh at from. Each is the start of a line; the cut holds as long as the text up to
// safeTo stays as it is.
struct CutAt
{
    qsizetype raw;
    qsizetype safeTo;
};

QList<CutAt> findCuts(QStringView all, qsizetype from)
{
    QList<CutAt> cuts;
    bool inFence = false;
    bool proseSimple = true;       // the prose stretch so far replays as itself
    bool lastEndsSentence = false; // the line before ends a sentence (simple prose line)
    qsizetype start = from;
    const qsizetype n = all.size();
    while (start < n) {
        const qsizetype nl = all.indexOf(u'\n', start);
        if (nl < 0)
            break; // an unfinished line decides nothing yet
        QStringView line = all.sliced(start, nl - start);
        if (line.endsWith(u'\r'))
            line.chop(1);
        const qsizetype next = nl + 1;
        const bool marker = isFenceMarker(line);
        if (inFence) {
            if (marker) {
                inFence = false;
                proseSimple = true;
                lastEndsSentence = false;
                cuts.append({next, next});
            }
            start = next;
            continue;
        }
        if (marker) {
            inFence = true;
            start = next;
            continue;
        }
        // A prose line. It can start a part of its own after a line that ends a sentence, when
        // nothing before it in the stretch replays, and it is plain, not blank at its start, and not
        // a tool note that cleanup would join to the line above.
        const QStringView trimmed = trimSpacesAndTabs(line);
        const bool simple = isSimpleLine(line);
        // A blank line is dropped before the prose is read: the line after it reads as if it came
        // right after the line before.
        if (simple && trimmed.isEmpty()) {
            start = next;
            continue;
        }
        if (lastEndsSentence && proseSimple && simple && !trimmed.front().isSpace() &&
            !trimmed.startsWith(u"(using "))
            cuts.append({start, next});
        proseSimple = proseSimple && simple;
        lastEndsSentence = simple && endsSentence(trimmed);
        start = next;
    }
    return cuts;
}

} // namespace

void IncrementalCleanup::clear()
{
    m_raw.clear();
    m_out.clear();
    m_spare.clear();
    m_spareSame = 0;
    m_cuts.clear();
    m_rawId = 0;
    m_outRevision = {};
}

const QString& IncrementalCleanup::clean(const QString& raw, const TextRevision& revision)
{
    // How much of the last text the new one keeps.
    const qsizetype same = keptPrefix(raw, revision, m_raw, m_rawId);
    m_rawId = revision.id;
    const qsizetype outBefore = m_out.size();
    while (!m_cuts.isEmpty() && m_cuts.last().safeTo > same)
        m_cuts.removeLast();
    const Cut base = m_cuts.isEmpty() ? Cut{} : m_cuts.last();

    const QStringView all(raw);
    const qsizetype kept = std::min(base.out, m_out.size());
    // Whether the spare holds the text before, which the new one shares its first `kept` with.
    bool spareIsBefore = false;
    if (!m_out.isDetached() && m_spare.isDetached() && !m_spare.isNull()) {
        // Whoever shows the last text still holds it: the new one is written into the storage of
        // the one before, which nobody holds any more, rather than into new memory on every call.
        // That text shares its start with the last one, so only what follows is copied.
        const qsizetype reused = std::min({m_spareSame, kept, m_spare.size()});
        m_spare.truncate(reused);
        m_room.reserve(m_spare, kept);
        m_spare.append(QStringView(m_out).sliced(reused, kept - reused));
        std::swap(m_out, m_spare);
        spareIsBefore = true;
    } else {
        if (!m_out.isDetached()) {
            m_spare = m_out;
            spareIsBefore = true;
        } else {
            m_spare.clear();
        }
        m_out.truncate(kept);
    }
    m_spareSame = spareIsBefore ? kept : 0;
    qsizetype from = base.raw;
    const auto put = [this](const QString& part) {
        if (part.isEmpty())
            return;
        m_room.reserve(m_out, m_out.size() + 2 + part.size());
        if (!m_out.isEmpty())
            m_out.append(QStringView(u"\n\n"));
        m_out.append(part);
    };
    for (const CutAt& cut : findCuts(all, base.raw)) {
        put(cleanTranscript(all.sliced(from, cut.raw - from).toString()));
        m_cuts.append({cut.raw, m_out.size(), cut.safeTo});
        from = cut.raw;
    }
    put(cleanTranscript(all.sliced(from).toString()));
    m_outRevision = TextRevision::after(m_outRevision, outBefore, kept);
    // A copy of its own, not a share of the caller's text: a share would make whoever owns the text
    // copy it whole when they next change it.
    m_raw.assign(raw, same);
    return m_out;
}
