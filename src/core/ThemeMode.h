#pragma once

#include "core/StringEnum.h"

#include <QString>

#include <optional>

// The app's two looks, chosen by the standard preference "themeMode": `dos`, green phosphor on
// black with monospaced type (the default), and `pro`, the desktop's own colours and sans type with
// blue accents. Only the exact text "pro" selects `pro`; anything else, or nothing, is `dos`.
enum class ThemeMode
{
    dos,
    pro,
};
template <> struct EnumNames<ThemeMode>
{
    static constexpr std::array<const char*, 2> names{"dos", "pro"};
};

// Which look the stored preference chooses. Needs no window, so the widget host can read the
// app-group copy with the same rule; the fonts and colours of the looks are Theme's (ui).
class StoredTheme
{
public:
    StoredTheme() = delete;

    // The stored preference key, in the standard store and in the app-group store.
    static QString key() { return QStringLiteral("themeMode"); }

    // Reads the standard store afresh on every call, so a change made by the settings window or
    // by the synced-preference mirror shows at the next redraw without any cache to invalidate.
    static bool isPro();
    static ThemeMode current() { return isPro() ? ThemeMode::pro : ThemeMode::dos; }
    // The same rule applied to a stored value (the widget host reads the app-group copy).
    static ThemeMode fromStored(const std::optional<QString>& stored);
};
