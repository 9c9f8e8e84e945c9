#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

// Stands between a program's output and the emulator. It takes the string sequences (OSC, DCS,
// SOS, PM and APC) out and hands complete OSC bodies on: the emulator underneath loses the start of
// a string sequence that arrives split across two writes, and it answers some of them with text
// of the remote side's choosing; here a sequence may span any number of writes, and only what the
// caller chooses to answer is answered. And it cuts escape and CSI sequences to what the emulator
// holds: libvterm 0.1.4 writes a CSI sequence's 17th parameter past the end of its array.
//
// To know where a sequence starts and ends it follows the emulator's own reading: a C0 control
// inside an escape or CSI sequence is carried out and the sequence goes on (ESC, ETX, "P" still
// opens a DCS), intermediate bytes do not stop "[", "P" or "]" from opening theirs (ESC, "(", "["
// is a CSI), NUL and DEL are skipped, CAN and SUB cancel.
class TerminalSequenceFilter
{
public:
    // The longest OSC body kept: a clipboard write of 1 MiB of text in Base64 with its prefix.
    static constexpr qsizetype kMaxOscBytes = 1536 * 1024;
    // The parameters (and sub-parameters) of one CSI sequence the emulator holds; later ones are
    // dropped, as terminals with a fixed number of slots do.
    static constexpr int kMaxCsiParameters = 16;
    // The intermediate bytes (" " to "/") kept in one escape or CSI sequence; real ones use one or
    // two.
    static constexpr int kMaxIntermediates = 4;

    // Everything else, in order, in as few pieces as the sequences allow.
    using Pass = std::function<void(QByteArrayView bytes)>;
    // The body of a complete OSC, between ESC ] and its BEL or ESC \ (an over-long one is dropped).
    using Osc = std::function<void(QByteArrayView body)>;

    TerminalSequenceFilter(Pass pass, Osc osc) : m_pass(std::move(pass)), m_osc(std::move(osc)) {}

    void feed(QByteArrayView bytes);

private:
    // Where the emulator's reading stands after what was passed to it (text to csiIntermediates),
    // or the string sequence being taken out (osc, otherString).
    enum class Mode
    {
        text,
        escape,
        csiLeader,
        csiParameters,
        csiIntermediates,
        osc,
        otherString,
    };

    // Starts the string sequence that introducer opens, if it opens one.
    bool startString(char introducer);
    void endString(bool complete);
    // Scans a string sequence from bytes[i]; returns the index after what it consumed.
    qsizetype scanString(QByteArrayView bytes, qsizetype i);
    enum class Verdict
    {
        pass,
        drop,
        // A string sequence starts: the emulator gets CAN in the introducer's place.
        cancel,
    };
    // Follows one byte of an escape or CSI sequence.
    Verdict step(unsigned char c);

    Pass m_pass;
    Osc m_osc;
    Mode m_mode = Mode::text;
    // Inside a string sequence: the last byte was an ESC whose meaning depends on the next byte.
    bool m_heldEscape = false;
    int m_intermediates = 0;
    int m_parameters = 0;
    // The CSI sequence has had all the parameters it may: the rest are dropped.
    bool m_cutting = false;
    QByteArray m_body;
    bool m_overflow = false;
};
