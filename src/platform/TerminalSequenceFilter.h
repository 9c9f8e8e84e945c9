#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

// Takes the string sequences (OSC, DCS, SOS, PM and APC) out of a terminal's output before the
// emulator sees it, and hands complete OSC bodies on. The emulator underneath loses the start of a
// string sequence that arrives split across two writes, and it answers some of them with text of
// the remote side's choosing; here a sequence may span any number of writes, and only what the
// caller chooses to answer is answered.
class TerminalSequenceFilter
{
public:
    // The longest OSC body kept: a clipboard write of 1 MiB of text in Base64 with its prefix.
    static constexpr qsizetype kMaxOscBytes = 1536 * 1024;

    // Everything else, in order, in as few pieces as the sequences allow.
    using Pass = std::function<void(QByteArrayView bytes)>;
    // The body of a complete OSC, between ESC ] and its BEL or ESC \ (an over-long one is dropped).
    using Osc = std::function<void(QByteArrayView body)>;

    TerminalSequenceFilter(Pass pass, Osc osc) : m_pass(std::move(pass)), m_osc(std::move(osc)) {}

    void feed(QByteArrayView bytes);

private:
    enum class Mode
    {
        text,
        osc,
        otherString,
    };

    // Starts the string sequence that introducer opens, if it opens one.
    bool startString(char introducer);
    void endString(bool complete);
    // Scans a string sequence from bytes[i]; returns the index after what it consumed.
    qsizetype scanString(QByteArrayView bytes, qsizetype i);

    Pass m_pass;
    Osc m_osc;
    Mode m_mode = Mode::text;
    // The last byte of the previous write was an ESC whose meaning depends on the next byte.
    bool m_heldEscape = false;
    QByteArray m_body;
    bool m_overflow = false;
};
