#pragma once

#include "platform/TerminalEmulator.h"

#include <QObject>

#include <memory>

// A terminal emulator without a window: it is fed a program's output, keeps the grid of cells and
// the lines that scrolled off the top, and turns keys and pastes into the bytes the program reads.
// Output that the terminal itself owes the program (answers to its queries, encoded keys) comes
// out of output(). Rows count from the top of the screen; scrollback rows are negative, -1 being
// the line that left the screen last.
//
// Of the string sequences only the clipboard write (OSC 52, at most 1 MiB of UTF-8 text) is acted
// on: the program never reads the clipboard, and nothing it chooses (a title, a status request) is
// ever echoed back to it.
//
// The emulation itself comes from the terminal module, loaded when the first engine is made (most
// sessions open no terminal); without it the screen stays blank and keys go nowhere.
class TerminalEngine : public QObject
{
    Q_OBJECT
public:
    // Lines kept above the screen.
    static constexpr int kScrollbackLines = TerminalEmulator::kScrollbackLines;
    // The largest clipboard text a program may set.
    static constexpr qsizetype kMaxClipboardBytes = 1024 * 1024;

    using MouseMode = TerminalMouseMode;

    // At least one row and two columns, whatever is asked.
    TerminalEngine(int rows, int cols, QObject* parent = nullptr);
    ~TerminalEngine() override;

    int rows() const { return m_rows; }
    int cols() const { return m_cols; }
    void resize(int rows, int cols);

    // Interprets a program's output.
    void write(QByteArrayView bytes);

    // What the screen shows.
    TerminalCell cell(int row, int col) const;
    // A row's characters with trailing blanks removed; wide characters count once.
    QString lineText(int row) const;
    int scrollbackCount() const;
    QPoint cursor() const { return m_state.cursor; } // x = column, y = row
    bool cursorVisible() const { return m_state.cursorVisible; }
    bool altScreen() const { return m_state.altScreen; }
    MouseMode mouseMode() const { return m_state.mouseMode; }

    // The screen rows (and columns) changed since the last call, in screen coordinates; empty when
    // nothing changed. Lines pushed into the scrollback meanwhile are counted separately.
    QRect takeDamage();
    int takeScrolledLines();

    // Input from the user.
    void sendKey(TerminalKey key, TerminalModifiers modifiers = {});
    void sendCharacter(char32_t character, TerminalModifiers modifiers = {});
    // Pasted text, cleaned of control characters and bracketed when the program asked for that.
    void paste(const QString& text);
    // Mouse reports, for programs that asked for them (rows and columns of the screen).
    void mouseMove(int row, int col, TerminalModifiers modifiers = {});
    void mouseButton(int button, bool pressed, TerminalModifiers modifiers = {});

Q_SIGNALS:
    // Bytes for the program: encoded keys, pastes and the terminal's answers.
    void output(const QByteArray& bytes);
    // The program asked to put these bytes on the clipboard.
    void clipboardWrite(const QByteArray& bytes);
    // Something on screen changed (see takeDamage), once per write or input.
    void changed();

private:
    void flush();
    void handleOsc(QByteArrayView body);

    int m_rows;
    int m_cols;
    TerminalEmulatorState m_state;
    std::unique_ptr<TerminalEmulator> m_emulator;
    std::unique_ptr<class TerminalSequenceFilter> m_filter;
};
