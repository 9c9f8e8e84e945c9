#pragma once

#include <QByteArray>
#include <QColor>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

#include <array>
#include <memory>
#include <vector>

struct VTerm;
struct VTermScreen;

// One character cell as the terminal shows it.
struct TerminalCell
{
    // The cell's characters (a base character and its combining marks); empty for a blank cell and
    // for the right half of a wide character.
    QString text;
    // 2 for the left half of a wide character, 0 for its right half, 1 otherwise.
    int width = 1;
    // Invalid when the cell uses the view's own text or background colour.
    QColor foreground;
    QColor background;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool reverse = false;
    bool strike = false;

    bool operator==(const TerminalCell&) const = default;
};

// Keys that are not plain characters.
enum class TerminalKey
{
    enter,
    tab,
    backspace,
    escape,
    up,
    down,
    left,
    right,
    insert,
    del,
    home,
    end,
    pageUp,
    pageDown,
    f1,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
    f11,
    f12,
};

struct TerminalModifiers
{
    bool shift = false;
    bool alt = false;
    bool ctrl = false;
};

// A terminal emulator without a window: it is fed a program's output, keeps the grid of cells and
// the lines that scrolled off the top, and turns keys and pastes into the bytes the program reads.
// Output that the terminal itself owes the program (answers to its queries, encoded keys) comes
// out of output(). Rows count from the top of the screen; scrollback rows are negative, -1 being
// the line that left the screen last.
//
// Of the string sequences only the clipboard write (OSC 52, at most 1 MiB of UTF-8 text) is acted
// on: the program never reads the clipboard, and nothing it chooses (a title, a status request) is
// ever echoed back to it.
class TerminalEngine : public QObject
{
    Q_OBJECT
public:
    // Lines kept above the screen.
    static constexpr int kScrollbackLines = 10'000;
    // The largest clipboard text a program may set.
    static constexpr qsizetype kMaxClipboardBytes = 1024 * 1024;

    enum class MouseMode
    {
        none,
        click,
        drag,
        move,
    };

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
    QPoint cursor() const { return m_cursor; } // x = column, y = row
    bool cursorVisible() const { return m_cursorVisible; }
    bool altScreen() const { return m_altScreen; }
    MouseMode mouseMode() const { return m_mouseMode; }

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
    struct Style;
    struct Line;
    class Callbacks;
    friend class Callbacks;

    void flush();
    void handleOsc(QByteArrayView body);
    void damage(const QRect& rect);
    void pushLine(int cols, const void* cells);
    bool popLine(int cols, void* cells);
    const Line& scrollbackLine(int row) const;
    // A cell colour (a VTermColor that is not a default) as red, green and blue.
    void rgbInto(const void* color, quint8* rgb);

    VTerm* m_vt = nullptr;
    VTermScreen* m_screen = nullptr;
    std::unique_ptr<class TerminalSequenceFilter> m_filter;
    int m_rows;
    int m_cols;
    QPoint m_cursor;
    bool m_cursorVisible = true;
    bool m_altScreen = false;
    MouseMode m_mouseMode = MouseMode::none;
    QRect m_damage;
    int m_scrolled = 0;
    bool m_changed = false;
    QByteArray m_pending;
    // A ring of scrollback lines; m_first is the oldest once the ring is full.
    std::vector<Line> m_lines;
    int m_first = 0;
    struct PaletteEntry
    {
        bool known = false;
        quint8 red = 0;
        quint8 green = 0;
        quint8 blue = 0;
    };
    std::array<PaletteEntry, 256> m_palette{};
};
