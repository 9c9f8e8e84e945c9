#include "platform/TerminalSequenceFilter.h"

#include <cstring>

namespace {

constexpr char kEsc = '\x1b';
constexpr char kBel = '\x07';
constexpr char kCan = '\x18';
constexpr char kSub = '\x1a';
// Handed to the emulator where a string sequence starts: like the ESC it stands for, it ends any
// sequence the emulator was in the middle of, and it shows nothing.
constexpr const char* kCancel = "\x18";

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
            m_heldEscape = false;
            if (c == '\\') {
                endString(true);
                return i + 1;
            }
            // Any other escape ends the string unfinished and starts afresh as text.
            endString(false);
            m_heldEscape = true;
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

void TerminalSequenceFilter::feed(QByteArrayView bytes)
{
    const qsizetype size = bytes.size();
    const char* data = bytes.data();
    qsizetype i = 0;
    while (i < size) {
        if (m_mode != Mode::text) {
            i = scanString(bytes, i);
            continue;
        }
        if (m_heldEscape) {
            // An ESC ended the previous write (or a string): its meaning comes with this byte.
            m_heldEscape = false;
            if (startString(data[i])) {
                m_pass(QByteArrayView(kCancel, 1));
                ++i;
                continue;
            }
            m_pass(QByteArrayView("\x1b", 1));
        }
        // Pass text on up to the next ESC that opens a string, or up to a final ESC.
        qsizetype start = i;
        while (true) {
            const void* hit = std::memchr(data + i, kEsc, size_t(size - i));
            if (!hit) {
                i = size;
                if (i > start)
                    m_pass(QByteArrayView(data + start, i - start));
                return;
            }
            const qsizetype at = static_cast<const char*>(hit) - data;
            if (at + 1 == size) {
                if (at > start)
                    m_pass(QByteArrayView(data + start, at - start));
                m_heldEscape = true;
                return;
            }
            if (startString(data[at + 1])) {
                if (at > start)
                    m_pass(QByteArrayView(data + start, at - start));
                m_pass(QByteArrayView(kCancel, 1));
                i = at + 2;
                break;
            }
            i = at + 1;
        }
    }
}
