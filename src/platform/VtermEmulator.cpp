// The terminal module's entry point: the emulator on libvterm, which the app maps only when the
// first terminal is made.
#include "platform/TerminalEmulator.h"

#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>
#include <vector>

namespace {

constexpr char32_t kContinuation = 0xffffffff;

enum CellFlag : quint8
{
    bold = 1 << 0,
    italic = 1 << 1,
    underline = 1 << 2,
    reverse = 1 << 3,
    strike = 1 << 4,
    defaultForeground = 1 << 5,
    defaultBackground = 1 << 6,
};

VTermModifier toModifier(TerminalModifiers m)
{
    int mod = VTERM_MOD_NONE;
    if (m.shift)
        mod |= VTERM_MOD_SHIFT;
    if (m.alt)
        mod |= VTERM_MOD_ALT;
    if (m.ctrl)
        mod |= VTERM_MOD_CTRL;
    return VTermModifier(mod);
}

VTermKey toKey(TerminalKey key)
{
    switch (key) {
    case TerminalKey::enter:
        return VTERM_KEY_ENTER;
    case TerminalKey::tab:
        return VTERM_KEY_TAB;
    case TerminalKey::backspace:
        return VTERM_KEY_BACKSPACE;
    case TerminalKey::escape:
        return VTERM_KEY_ESCAPE;
    case TerminalKey::up:
        return VTERM_KEY_UP;
    case TerminalKey::down:
        return VTERM_KEY_DOWN;
    case TerminalKey::left:
        return VTERM_KEY_LEFT;
    case TerminalKey::right:
        return VTERM_KEY_RIGHT;
    case TerminalKey::insert:
        return VTERM_KEY_INS;
    case TerminalKey::del:
        return VTERM_KEY_DEL;
    case TerminalKey::home:
        return VTERM_KEY_HOME;
    case TerminalKey::end:
        return VTERM_KEY_END;
    case TerminalKey::pageUp:
        return VTERM_KEY_PAGEUP;
    case TerminalKey::pageDown:
        return VTERM_KEY_PAGEDOWN;
    default:
        return VTermKey(VTERM_KEY_FUNCTION(int(key) - int(TerminalKey::f1) + 1));
    }
}

QRect toRect(VTermRect r)
{
    return QRect(r.start_col, r.start_row, r.end_col - r.start_col, r.end_row - r.start_row);
}

// A colour as the view should paint it: invalid for the view's own default.
QColor toColor(const VTermScreen* screen, VTermColor c, bool foreground)
{
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c))
        return {};
    if (VTERM_COLOR_IS_INDEXED(&c))
        vterm_screen_convert_color_to_rgb(screen, &c);
    return QColor(c.rgb.red, c.rgb.green, c.rgb.blue);
}

QString charsText(const uint32_t* chars, int max)
{
    QString text;
    for (int i = 0; i < max && chars[i] != 0; ++i) {
        const char32_t c = chars[i];
        text.append(QStringView(QChar::fromUcs4(c)));
    }
    return text;
}

// The look of a stretch of a scrollback line, from column `start` to the next run: flags and
// colours resolved to RGB.
struct Style
{
    quint16 start;
    quint8 flags;
    quint8 fg[3];
    quint8 bg[3];
};

// A scrollback line: one character per cell (0 blank, kContinuation for the right half of a wide
// character) and the runs of its looks, so a line costs little more than its text. Combining
// marks, rare in practice, are kept beside it.
struct Line
{
    std::vector<char32_t> chars;
    std::vector<Style> styles;
    std::vector<std::pair<int, QString>> marks;

    // The cells the character at `col` takes in a row `cols` wide: 2 for a wide character, 1,
    // or 0 for one that no longer fits and is shown as a blank.
    int widthAt(int col, int cols) const
    {
        if (size_t(col + 1) >= chars.size() || chars[size_t(col + 1)] != kContinuation ||
            chars[size_t(col)] == kContinuation)
            return 1;
        return col + 1 < cols ? 2 : 0;
    }

    const Style& styleAt(int col) const
    {
        const auto after = std::upper_bound(styles.begin(), styles.end(), col,
                                            [](int c, const Style& s) { return c < s.start; });
        return *(after - 1);
    }
};

class VtermEmulator final : public TerminalEmulator
{
public:
    VtermEmulator(int rows, int cols, TerminalEmulatorState* state);
    ~VtermEmulator() override { vterm_free(m_vt); }

    VtermEmulator(const VtermEmulator&) = delete;
    VtermEmulator& operator=(const VtermEmulator&) = delete;

    void resize(int rows, int cols) override
    {
        m_rows = rows;
        m_cols = cols;
        vterm_set_size(m_vt, rows, cols);
        vterm_screen_flush_damage(m_screen);
    }
    void write(QByteArrayView bytes) override { vterm_input_write(m_vt, bytes.data(), size_t(bytes.size())); }
    void flushDamage() override { vterm_screen_flush_damage(m_screen); }

    TerminalCell cell(int row, int col) const override;
    int scrollbackCount() const override { return int(m_lines.size()); }

    void key(TerminalKey key, TerminalModifiers modifiers) override
    {
        vterm_keyboard_key(m_vt, toKey(key), toModifier(modifiers));
    }
    void character(char32_t character, TerminalModifiers modifiers) override
    {
        vterm_keyboard_unichar(m_vt, uint32_t(character), toModifier(modifiers));
    }
    void startPaste() override { vterm_keyboard_start_paste(m_vt); }
    void endPaste() override { vterm_keyboard_end_paste(m_vt); }
    void mouseMove(int row, int col, TerminalModifiers modifiers) override
    {
        vterm_mouse_move(m_vt, row, col, toModifier(modifiers));
    }
    void mouseButton(int button, bool pressed, TerminalModifiers modifiers) override
    {
        vterm_mouse_button(m_vt, button, pressed, toModifier(modifiers));
    }

private:
    static VtermEmulator* self(void* user) { return static_cast<VtermEmulator*>(user); }
    static void output(const char* s, size_t len, void* user);
    static int damage(VTermRect rect, void* user);
    static int moverect(VTermRect dest, VTermRect src, void* user);
    static int movecursor(VTermPos pos, VTermPos old, int visible, void* user);
    static int settermprop(VTermProp prop, VTermValue* val, void* user);
    static int pushline(int cols, const VTermScreenCell* cells, void* user);
    static int popline(int cols, VTermScreenCell* cells, void* user);

    void pushLine(int cols, const VTermScreenCell* cells);
    bool popLine(int cols, VTermScreenCell* cells);
    const Line& scrollbackLine(int row) const;
    // A cell colour that is not a default, as red, green and blue.
    void rgbInto(const VTermColor* color, quint8* rgb);

    TerminalEmulatorState* m_state;
    VTerm* m_vt = nullptr;
    VTermScreen* m_screen = nullptr;
    int m_rows;
    int m_cols;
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

VtermEmulator::VtermEmulator(int rows, int cols, TerminalEmulatorState* state)
    : m_state(state), m_rows(rows), m_cols(cols)
{
    m_vt = vterm_new(m_rows, m_cols);
    vterm_set_utf8(m_vt, 1);
    vterm_output_set_callback(m_vt, &VtermEmulator::output, this);
    m_screen = vterm_obtain_screen(m_vt);
    static const VTermScreenCallbacks callbacks = {
        &VtermEmulator::damage,      &VtermEmulator::moverect, &VtermEmulator::movecursor,
        &VtermEmulator::settermprop, nullptr /* bell */,       nullptr /* resize */,
        &VtermEmulator::pushline,    &VtermEmulator::popline,
    };
    vterm_screen_set_callbacks(m_screen, &callbacks, this);
    vterm_screen_set_damage_merge(m_screen, VTERM_DAMAGE_SCROLL);
    vterm_screen_enable_altscreen(m_screen, 1);
    vterm_screen_reset(m_screen, 1);
    // Bold text in one of the eight colours takes its bright form, as most terminals draw it: dark
    // blue on black is hard to read otherwise.
    vterm_state_set_bold_highbright(vterm_obtain_state(m_vt), 1);
}

void VtermEmulator::output(const char* s, size_t len, void* user)
{
    self(user)->m_state->pending.append(s, qsizetype(len));
}

int VtermEmulator::damage(VTermRect rect, void* user)
{
    self(user)->m_state->damaged(toRect(rect));
    return 1;
}

int VtermEmulator::moverect(VTermRect dest, VTermRect src, void* user)
{
    self(user)->m_state->damaged(toRect(dest));
    self(user)->m_state->damaged(toRect(src));
    return 1;
}

int VtermEmulator::movecursor(VTermPos pos, VTermPos old, int visible, void* user)
{
    TerminalEmulatorState* state = self(user)->m_state;
    state->damaged(QRect(old.col, old.row, 1, 1));
    state->damaged(QRect(pos.col, pos.row, 1, 1));
    state->cursor = QPoint(pos.col, pos.row);
    state->cursorVisible = visible != 0;
    return 1;
}

int VtermEmulator::settermprop(VTermProp prop, VTermValue* val, void* user)
{
    TerminalEmulatorState* state = self(user)->m_state;
    switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
        state->cursorVisible = val->boolean != 0;
        state->damaged(QRect(state->cursor, QSize(1, 1)));
        break;
    case VTERM_PROP_ALTSCREEN:
        state->altScreen = val->boolean != 0;
        break;
    case VTERM_PROP_MOUSE:
        state->mouseMode = val->number == VTERM_PROP_MOUSE_CLICK  ? TerminalMouseMode::click
                           : val->number == VTERM_PROP_MOUSE_DRAG ? TerminalMouseMode::drag
                           : val->number == VTERM_PROP_MOUSE_MOVE ? TerminalMouseMode::move
                                                                  : TerminalMouseMode::none;
        break;
    default:
        break;
    }
    return 1;
}

int VtermEmulator::pushline(int cols, const VTermScreenCell* cells, void* user)
{
    self(user)->pushLine(cols, cells);
    return 1;
}

int VtermEmulator::popline(int cols, VTermScreenCell* cells, void* user)
{
    return self(user)->popLine(cols, cells);
}

void VtermEmulator::pushLine(int cols, const VTermScreenCell* cells)
{
    // Trailing blanks are not kept.
    int used = cols;
    while (used > 0) {
        const VTermScreenCell& c = cells[used - 1];
        const bool blank = (c.chars[0] == 0 || c.chars[0] == ' ') && VTERM_COLOR_IS_DEFAULT_BG(&c.bg) &&
                           !c.attrs.reverse && !c.attrs.underline && !c.attrs.strike;
        if (!blank)
            break;
        --used;
    }
    Line* line;
    if (int(m_lines.size()) < kScrollbackLines) {
        m_lines.emplace_back();
        line = &m_lines.back();
    } else {
        line = &m_lines[size_t(m_first)];
        m_first = (m_first + 1) % kScrollbackLines;
    }
    // The slot's storage is reused once the ring is full, so this allocates only while it fills.
    line->chars.resize(size_t(used));
    line->styles.clear();
    line->marks.clear();
    const VTermScreenCell* previous = nullptr;
    for (int i = 0; i < used; ++i) {
        const VTermScreenCell& c = cells[i];
        line->chars[size_t(i)] = c.chars[0];
        if (c.chars[0] != 0 && c.chars[0] != kContinuation && c.chars[1] != 0)
            line->marks.emplace_back(i, charsText(c.chars + 1, VTERM_MAX_CHARS_PER_CELL - 1));
        // Neighbours mostly share their look: a new run only where it changes.
        if (previous && std::memcmp(&previous->attrs, &c.attrs, sizeof c.attrs) == 0 &&
            std::memcmp(&previous->fg, &c.fg, sizeof c.fg) == 0 &&
            std::memcmp(&previous->bg, &c.bg, sizeof c.bg) == 0)
            continue;
        previous = &c;
        Style style{quint16(i), 0, {0, 0, 0}, {0, 0, 0}};
        style.flags = (c.attrs.bold ? CellFlag::bold : 0) | (c.attrs.italic ? CellFlag::italic : 0) |
                      (c.attrs.underline ? CellFlag::underline : 0) |
                      (c.attrs.reverse ? CellFlag::reverse : 0) | (c.attrs.strike ? CellFlag::strike : 0);
        if (VTERM_COLOR_IS_DEFAULT_FG(&c.fg))
            style.flags |= CellFlag::defaultForeground;
        else
            rgbInto(&c.fg, style.fg);
        if (VTERM_COLOR_IS_DEFAULT_BG(&c.bg))
            style.flags |= CellFlag::defaultBackground;
        else
            rgbInto(&c.bg, style.bg);
        if (!line->styles.empty() && std::memcmp(&line->styles.back().flags, &style.flags, 7) == 0)
            continue;
        line->styles.push_back(style);
    }
    ++m_state->scrolled;
}

void VtermEmulator::rgbInto(const VTermColor* color, quint8* rgb)
{
    if (!VTERM_COLOR_IS_INDEXED(color)) {
        rgb[0] = color->rgb.red;
        rgb[1] = color->rgb.green;
        rgb[2] = color->rgb.blue;
        return;
    }
    // The palette never changes here (palette-setting sequences are not passed on), so each index
    // is looked up once.
    PaletteEntry& entry = m_palette[color->indexed.idx];
    if (!entry.known) {
        VTermColor resolved = *color;
        vterm_screen_convert_color_to_rgb(m_screen, &resolved);
        entry = {true, resolved.rgb.red, resolved.rgb.green, resolved.rgb.blue};
    }
    rgb[0] = entry.red;
    rgb[1] = entry.green;
    rgb[2] = entry.blue;
}

bool VtermEmulator::popLine(int cols, VTermScreenCell* cells)
{
    if (m_lines.empty())
        return false;
    if (m_first != 0) {
        // The ring is full: put it in order so that the newest line is last.
        std::rotate(m_lines.begin(), m_lines.begin() + m_first, m_lines.end());
        m_first = 0;
    }
    const Line line = std::move(m_lines.back());
    m_lines.pop_back();
    bool rightHalf = false;
    for (int i = 0; i < cols; ++i) {
        VTermScreenCell& c = cells[i];
        c = VTermScreenCell{};
        c.width = 1;
        c.fg.type = VTERM_COLOR_DEFAULT_FG;
        c.bg.type = VTERM_COLOR_DEFAULT_BG;
        if (size_t(i) >= line.chars.size())
            continue;
        const char32_t ch = line.chars[size_t(i)];
        const Style& style = line.styleAt(i);
        const int width = line.widthAt(i, cols);
        if (ch == kContinuation) {
            // The emulator skips the right half of what it placed; a half without its left one
            // (the character was overwritten) is a blank.
            c.chars[0] = rightHalf ? kContinuation : 0;
        } else if (width > 0) {
            c.chars[0] = ch;
            c.width = char(width);
        }
        // else: a wide character whose right half no longer fits the row is cut to a blank, as
        // a terminal does; the emulator would write that half past the end of the row.
        rightHalf = width == 2;
        c.attrs.bold = (style.flags & CellFlag::bold) != 0;
        c.attrs.italic = (style.flags & CellFlag::italic) != 0;
        c.attrs.underline = (style.flags & CellFlag::underline) != 0;
        c.attrs.reverse = (style.flags & CellFlag::reverse) != 0;
        c.attrs.strike = (style.flags & CellFlag::strike) != 0;
        if (!(style.flags & CellFlag::defaultForeground))
            vterm_color_rgb(&c.fg, style.fg[0], style.fg[1], style.fg[2]);
        if (!(style.flags & CellFlag::defaultBackground))
            vterm_color_rgb(&c.bg, style.bg[0], style.bg[1], style.bg[2]);
    }
    return true;
}

const Line& VtermEmulator::scrollbackLine(int row) const
{
    const int count = int(m_lines.size());
    const int index = count + row; // 0 = oldest
    return m_lines[size_t((m_first + index) % count)];
}

TerminalCell VtermEmulator::cell(int row, int col) const
{
    TerminalCell out;
    if (col < 0 || col >= m_cols || row >= m_rows || row < -scrollbackCount())
        return out;
    if (row >= 0) {
        VTermScreenCell c;
        if (!vterm_screen_get_cell(m_screen, VTermPos{row, col}, &c))
            return out;
        if (c.chars[0] == kContinuation) {
            out.width = 0;
        } else {
            out.text = charsText(c.chars, VTERM_MAX_CHARS_PER_CELL);
            out.width = c.width;
        }
        out.foreground = toColor(m_screen, c.fg, true);
        out.background = toColor(m_screen, c.bg, false);
        out.bold = c.attrs.bold;
        out.italic = c.attrs.italic;
        out.underline = c.attrs.underline != 0;
        out.reverse = c.attrs.reverse;
        out.strike = c.attrs.strike;
        return out;
    }
    const Line& line = scrollbackLine(row);
    if (size_t(col) >= line.chars.size())
        return out;
    const char32_t ch = line.chars[size_t(col)];
    const int width = line.widthAt(col, m_cols);
    if (ch == kContinuation) {
        out.width = 0;
    } else if (width == 0) {
        // Cut in a narrower row, as it would be if the line came back to the screen.
        out.width = 1;
    } else {
        if (ch != 0)
            out.text = QStringView(QChar::fromUcs4(ch)).toString();
        for (const auto& [at, marks] : line.marks) {
            if (at == col)
                out.text += marks;
        }
        out.width = width;
    }
    const Style& style = line.styleAt(col);
    if (!(style.flags & CellFlag::defaultForeground))
        out.foreground = QColor(style.fg[0], style.fg[1], style.fg[2]);
    if (!(style.flags & CellFlag::defaultBackground))
        out.background = QColor(style.bg[0], style.bg[1], style.bg[2]);
    out.bold = style.flags & CellFlag::bold;
    out.italic = style.flags & CellFlag::italic;
    out.underline = style.flags & CellFlag::underline;
    out.reverse = style.flags & CellFlag::reverse;
    out.strike = style.flags & CellFlag::strike;
    return out;
}

} // namespace

extern "C" Q_DECL_EXPORT TerminalEmulator* dunmere_make_terminal_emulator(int rows, int cols,
                                                                          TerminalEmulatorState* state)
{
    return new VtermEmulator(std::max(1, rows), std::max(1, cols), state);
}

// The type checks what the app resolves.
static_assert(std::is_same_v<decltype(&dunmere_make_terminal_emulator), MakeTerminalEmulator>);
