#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>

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

// Which mouse events the program asked to be told about.
enum class TerminalMouseMode
{
    none,
    click,
    drag,
    move,
};

// What an emulator tells the engine that owns it, written straight into the engine's own fields
// while one of the emulator's calls runs: no call per change.
struct TerminalEmulatorState
{
    // Bytes owed to the program (encoded keys, answers), in order.
    QByteArray pending;
    // The screen cells changed since the engine last took them.
    QRect damage;
    bool changed = false;
    QPoint cursor; // x = column, y = row
    bool cursorVisible = true;
    bool altScreen = false;
    TerminalMouseMode mouseMode = TerminalMouseMode::none;
    // Lines pushed into the scrollback since the engine last took them.
    int scrolled = 0;

    void damaged(const QRect& rect)
    {
        if (rect.isEmpty())
            return;
        damage = damage.united(rect);
        changed = true;
    }
};

// The emulator under TerminalEngine: the grid of cells and its scrollback, fed the program's output
// with the string sequences already taken out, and the encoding of keys, pastes and the mouse. It
// lives in the terminal module, which the first engine made loads.
class TerminalEmulator
{
public:
    // Lines kept above the screen.
    static constexpr int kScrollbackLines = 10'000;

    virtual ~TerminalEmulator() = default;

    // rows is at least 1, cols at least 2. The changed cells are reported at once.
    virtual void resize(int rows, int cols) = 0;
    virtual void write(QByteArrayView bytes) = 0;
    // Reports the cells changed by the writes since the last call.
    virtual void flushDamage() = 0;

    // A cell of the screen (row ≥ 0) or of the scrollback (row < 0, -1 the newest line); a blank
    // cell outside both.
    virtual TerminalCell cell(int row, int col) const = 0;
    virtual int scrollbackCount() const = 0;

    virtual void key(TerminalKey key, TerminalModifiers modifiers) = 0;
    virtual void character(char32_t character, TerminalModifiers modifiers) = 0;
    // The markers around a paste, when the program turned bracketed paste on.
    virtual void startPaste() = 0;
    virtual void endPaste() = 0;
    virtual void mouseMove(int row, int col, TerminalModifiers modifiers) = 0;
    virtual void mouseButton(int button, bool pressed, TerminalModifiers modifiers) = 0;
};

// The terminal module's one entry point: an emulator of rows × cols (at least 1 × 2) that
// reports into state, which outlives it; owned by the caller.
extern "C" using MakeTerminalEmulator =
    TerminalEmulator * (*)(int rows, int cols, TerminalEmulatorState* state);
inline constexpr char kMakeTerminalEmulator[] = "dunmere_make_terminal_emulator";
