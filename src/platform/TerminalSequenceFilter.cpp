#include "platform/TerminalSequenceFilter.h"

#include <cstring>

namespace {

constexpr char kEsc = '\x1b';
constexpr char kBel = '\x07';
constexpr char kCan = '\x18';
constexpr char kSub = '\x1a';
// Handed to the emulator where a string sequence starts: it ends the escape that began it, and
// any sequence the emulator was in the middle of, and it shows nothing.
constexpr const char* kCancel = "\x18";

bool isIntermediate(unsigned char c)
{
    return c >= 0x20 && c <= 0x2f;
}

} // namespace

bool TerminalSequenceFilter::startString(char introducer)
{
    switch (introducer) {
    case ']':
        m_mode = Mode::osc;
        break;
    case 'P': // DCS
    case 'X': // SOS
    case '^': // PM
    case '_': // APC
        m_mode = Mode::otherString;
        break;
    default:
        return false;
    }
    m_body.clear();
    m_overflow = false;
    return true;
}

void TerminalSequenceFilter::endString(bool complete)
{
    if (complete && m_mode == Mode::osc && !m_overflow && m_osc)
        m_osc(QByteArrayView(m_body));
    m_mode = Mode::text;
    m_heldEscape = false;
    m_body.clear();
    if (m_body.capacity() > 4096)
        m_body.squeeze();
}

qsizetype TerminalSequenceFilter::scanString(QByteArrayView bytes, qsizetype i)
{
    const qsizetype size = bytes.size();
    while (i < size) {
        const char c = bytes[i];
        if (m_heldEscape) {
            if (c == '\\') {
                endString(true);
                return i + 1;
            }
            // What the emulator skips or carries out inside an escape leaves the escape pending.
            if (c == kEsc || c == '\0' || c == '\x7f' || (c > '\0' && c < ' ' && c != kCan && c != kSub)) {
                ++i;
                continue;
            }
            if (c == kCan || c == kSub) {
                endString(false);
                return i + 1;
            }
            // Any other escape ends the string unfinished; the escape goes on as one of its own.
            endString(false);
            m_mode = Mode::escape;
            m_intermediates = 0;
            m_pass(QByteArrayView(&kEsc, 1));
            return i;
        }
        if (c == kEsc) {
            m_heldEscape = true;
            ++i;
            continue;
        }
        if ((c == kBel && m_mode == Mode::osc) || c == kCan || c == kSub) {
            endString(c == kBel);
            return i + 1;
        }
        // Copy the run up to the next byte that could end the string.
        qsizetype end = i + 1;
        while (end < size) {
            const char d = bytes[end];
            if (d == kEsc || d == kBel || d == kCan || d == kSub)
                break;
            ++end;
        }
        if (m_mode == Mode::osc && !m_overflow) {
            if (m_body.size() + (end - i) > kMaxOscBytes) {
                m_overflow = true;
                m_body.clear();
            } else {
                m_body.append(bytes.data() + i, end - i);
            }
        }
        i = end;
    }
    return i;
}

TerminalSequenceFilter::Verdict TerminalSequenceFilter::step(unsigned char c)
{
    // Bytes the emulator reads the same in every part of a sequence.
    if (c == 0x00 || c == 0x7f)
        return Verdict::pass;
    if (c == 0x18 || c == 0x1a) {
        m_mode = Mode::text;
        return Verdict::pass;
    }
    if (c == 0x1b) {
        m_mode = Mode::escape;
        m_intermediates = 0;
        return Verdict::pass;
    }
    if (c < 0x20)
        return Verdict::pass;

    switch (m_mode) {
    case Mode::escape:
        // Intermediate bytes do not stop "[", "P" or "]" from opening their sequence.
        if (c == '[') {
            m_mode = Mode::csiLeader;
            return Verdict::pass;
        }
        if ((c == ']' || c == 'P' || m_intermediates == 0) && startString(char(c)))
            return Verdict::cancel;
        if (isIntermediate(c))
            return ++m_intermediates > kMaxIntermediates ? Verdict::drop : Verdict::pass;
        // A final byte (or ESC and a byte that stands for a C1 control) ends the escape; a byte
        // past ASCII is skipped and the escape goes on.
        if (c < 0x7f)
            m_mode = Mode::text;
        return Verdict::pass;
    case Mode::csiLeader:
        if (c >= 0x3c && c <= 0x3f)
            return Verdict::pass;
        m_mode = Mode::csiParameters;
        m_parameters = 1;
        m_cutting = false;
        [[fallthrough]];
    case Mode::csiParameters:
        if (c >= '0' && c <= '9')
            return m_cutting ? Verdict::drop : Verdict::pass;
        if (c == ';' || c == ':') {
            if (m_parameters == kMaxCsiParameters)
                m_cutting = true;
            if (m_cutting)
                return Verdict::drop;
            ++m_parameters;
            return Verdict::pass;
        }
        m_mode = Mode::csiIntermediates;
        m_intermediates = 0;
        [[fallthrough]];
    case Mode::csiIntermediates:
        if (isIntermediate(c))
            return ++m_intermediates > kMaxIntermediates ? Verdict::drop : Verdict::pass;
        // A final byte, or one that makes the sequence invalid: either way it ends.
        m_mode = Mode::text;
        return Verdict::pass;
    case Mode::text:
    case Mode::osc:
    case Mode::otherString:
        break;
    }
    return Verdict::pass;
}

void TerminalSequenceFilter::feed(QByteArrayView bytes)
{
    const qsizetype size = bytes.size();
    const char* data = bytes.data();
    qsizetype i = 0;
    // The start of the bytes read but not yet passed on.
    qsizetype run = 0;
    auto passRun = [&](qsizetype end) {
        if (end > run)
            m_pass(QByteArrayView(data + run, end - run));
    };
    while (i < size) {
        switch (m_mode) {
        case Mode::osc:
        case Mode::otherString:
            i = scanString(bytes, i);
            run = i;
            continue;
        case Mode::text: {
            // Text goes on as it is up to the next ESC, which starts an escape.
            const void* hit = std::memchr(data + i, kEsc, size_t(size - i));
            if (!hit) {
                i = size;
                break;
            }
            i = static_cast<const char*>(hit) - data + 1;
            m_mode = Mode::escape;
            m_intermediates = 0;
            continue;
        }
        case Mode::escape:
        case Mode::csiLeader:
        case Mode::csiParameters:
        case Mode::csiIntermediates:
            switch (step(static_cast<unsigned char>(data[i]))) {
            case Verdict::pass:
                break;
            case Verdict::drop:
                passRun(i);
                run = i + 1;
                break;
            case Verdict::cancel:
                passRun(i);
                m_pass(QByteArrayView(kCancel, 1));
                run = i + 1;
                break;
            }
            ++i;
            continue;
        }
    }
    passRun(size);
}
