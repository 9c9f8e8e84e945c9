#include "platform/TerminalEngine.h"

#include "platform/BracketedPaste.h"
#include "platform/ModuleLoader.h"
#include "platform/TerminalSequenceFilter.h"

#include <algorithm>

namespace {

// What an engine runs on when the terminal module cannot be loaded: a blank screen that sends
// nothing.
class NoEmulator final : public TerminalEmulator
{
public:
    void resize(int, int) override {}
    void write(QByteArrayView) override {}
    void flushDamage() override {}
    TerminalCell cell(int, int) const override { return {}; }
    int scrollbackCount() const override { return 0; }
    void key(TerminalKey, TerminalModifiers) override {}
    void character(char32_t, TerminalModifiers) override {}
    void startPaste() override {}
    void endPaste() override {}
    void mouseMove(int, int, TerminalModifiers) override {}
    void mouseButton(int, bool, TerminalModifiers) override {}
};

std::unique_ptr<TerminalEmulator> makeEmulator(int rows, int cols, TerminalEmulatorState* state)
{
    // Loaded once, with the first engine.
    static const auto make = loadModuleFunction<MakeTerminalEmulator>(
        DUNMERE_MODULE_NAME, DUNMERE_MODULE_BUILT, kMakeTerminalEmulator);
    if (make) {
        if (TerminalEmulator* emulator = make(rows, cols, state))
            return std::unique_ptr<TerminalEmulator>(emulator);
    }
    return std::make_unique<NoEmulator>();
}

// The narrowest screen: the emulator writes a wide character's right half past the end of a
// one-column row.
constexpr int kMinimumColumns = 2;

} // namespace

TerminalEngine::TerminalEngine(int rows, int cols, QObject* parent)
    : QObject(parent), m_rows(std::max(1, rows)), m_cols(std::max(kMinimumColumns, cols)),
      m_emulator(makeEmulator(m_rows, m_cols, &m_state))
{
    m_filter =
        std::make_unique<TerminalSequenceFilter>([this](QByteArrayView bytes) { m_emulator->write(bytes); },
                                                 [this](QByteArrayView body) { handleOsc(body); });
    m_state.pending.clear();
}

TerminalEngine::~TerminalEngine() = default;

void TerminalEngine::resize(int rows, int cols)
{
    rows = std::max(1, rows);
    cols = std::max(kMinimumColumns, cols);
    if (rows == m_rows && cols == m_cols)
        return;
    m_rows = rows;
    m_cols = cols;
    m_emulator->resize(rows, cols);
    m_state.damaged(QRect(0, 0, cols, rows));
    flush();
}

void TerminalEngine::write(QByteArrayView bytes)
{
    m_filter->feed(bytes);
    m_emulator->flushDamage();
    flush();
}

void TerminalEngine::flush()
{
    if (!m_state.pending.isEmpty()) {
        const QByteArray bytes = std::exchange(m_state.pending, QByteArray());
        Q_EMIT output(bytes);
    }
    if (m_state.changed) {
        m_state.changed = false;
        Q_EMIT changed();
    }
}

QRect TerminalEngine::takeDamage()
{
    return std::exchange(m_state.damage, QRect()) & QRect(0, 0, m_cols, m_rows);
}

int TerminalEngine::takeScrolledLines()
{
    return std::exchange(m_state.scrolled, 0);
}

void TerminalEngine::handleOsc(QByteArrayView body)
{
    // 52;<selections>;<Base64 or ?>. A query ("?") is not answered: the program never reads the
    // clipboard.
    if (!body.startsWith("52;"))
        return;
    const QByteArrayView rest = body.sliced(3);
    const qsizetype semicolon = rest.indexOf(';');
    if (semicolon < 0)
        return;
    const QByteArrayView data = rest.sliced(semicolon + 1);
    if (data == "?")
        return;
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        data.toByteArray(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() > kMaxClipboardBytes)
        return;
    Q_EMIT clipboardWrite(decoded.decoded);
}

int TerminalEngine::scrollbackCount() const
{
    return m_emulator->scrollbackCount();
}

TerminalCell TerminalEngine::cell(int row, int col) const
{
    return m_emulator->cell(row, col);
}

QString TerminalEngine::lineText(int row) const
{
    QString text;
    for (int col = 0; col < m_cols; ++col) {
        const TerminalCell c = cell(row, col);
        if (c.width == 0)
            continue;
        text += c.text.isEmpty() ? QStringLiteral(" ") : c.text;
    }
    while (text.endsWith(u' '))
        text.chop(1);
    return text;
}

void TerminalEngine::sendKey(TerminalKey key, TerminalModifiers modifiers)
{
    m_emulator->key(key, modifiers);
    flush();
}

void TerminalEngine::sendCharacter(char32_t character, TerminalModifiers modifiers)
{
    m_emulator->character(character, modifiers);
    flush();
}

void TerminalEngine::paste(const QString& text)
{
    const QByteArray cleaned = BracketedPaste::clean(text).toUtf8();
    if (cleaned.isEmpty())
        return;
    // The markers come only when the program turned bracketed paste on.
    m_emulator->startPaste();
    m_state.pending.append(cleaned);
    m_emulator->endPaste();
    flush();
}

void TerminalEngine::mouseMove(int row, int col, TerminalModifiers modifiers)
{
    m_emulator->mouseMove(row, col, modifiers);
    flush();
}

void TerminalEngine::mouseButton(int button, bool pressed, TerminalModifiers modifiers)
{
    m_emulator->mouseButton(button, pressed, modifiers);
    flush();
}
