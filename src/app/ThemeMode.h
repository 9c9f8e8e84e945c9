#pragma once

#include "core/StringEnum.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <optional>

class KeyValueStore;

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

// The three colours every screen shares, sRGB at full opacity, made once on first use.
struct Color
{
    static QColor phosphor();      // dos text, tint and accent: (0, 1, 0.3)
    static QColor phosphorPanel(); // dos panels, cards and rows: (0.02, 0.08, 0.03)
    static QColor warningOrange(); // warnings in both looks: (0.91, 0.44, 0.16)
};

// What every view asks of the look. An enum class cannot carry functions, so the theme's statics
// live here. Sizes are design points: one point is one logical pixel at the standard 96 dpi, so a
// 13-point title is as tall here as on the desktop the layouts were drawn for, and still follows
// the user's font dpi.
class Theme
{
public:
    Theme() = delete;

    // The stored preference key, in the standard store and in the app-group store.
    static QString key() { return QStringLiteral("themeMode"); }

    // Reads the standard store afresh on every call, so a change made by the settings window or
    // by the synced-preference mirror shows at the next redraw without any cache to invalidate.
    static bool isPro();
    static ThemeMode current() { return isPro() ? ThemeMode::pro : ThemeMode::dos; }
    // The same rule applied to a stored value (the widget host reads the app-group copy).
    static ThemeMode fromStored(const std::optional<QString>& stored);

    // Body type: the desktop's sans font (pro; bold means semibold) or DejaVu Sans Mono (dos; bold
    // means bold).
    static QFont font(qreal size, bool bold = false) { return font(current(), size, bold); }
    static QFont font(ThemeMode mode, qreal size, bool bold);
    // Type for text-input and terminal views: the sans font (pro) or the monospaced font (dos),
    // regular weight.
    static QFont nsFont(qreal size) { return font(current(), size, false); }
    // The desktop's sans font at a size and weight in both looks (block lettering, a few titles).
    static QFont systemFont(qreal size, QFont::Weight weight = QFont::Normal);
    static QFont monospacedFont(qreal size, QFont::Weight weight = QFont::Normal);
    // Converts design points to the font points Qt expects.
    static qreal fontPoints(qreal size) { return size * 72.0 / 96.0; }

    // The colour roles of the two looks. The pro values come from the application palette, which
    // stays the desktop's own: the theme styles window contents, never the whole application.
    static QColor foreground() { return foreground(current()); }
    static QColor foreground(ThemeMode mode);
    static QColor tint() { return tint(current()); }
    static QColor tint(ThemeMode mode);
    static QColor secondaryColor() { return secondaryColor(current()); }
    static QColor secondaryColor(ThemeMode mode);
    static QColor windowBackground() { return windowBackground(current()); }
    static QColor windowBackground(ThemeMode mode);
    static QColor panelBackground() { return panelBackground(current()); }
    static QColor panelBackground(ThemeMode mode);
    // The blue accent of the pro look, a shade lighter on a dark desktop palette.
    static QColor systemBlue();

    // The palette that themedWindow gives a window's content.
    static QPalette windowPalette(ThemeMode mode);

    // Sets the theme font on a widget now and again whenever the theme changes, for views whose
    // type must follow a switch at once.
    static void bindFont(QWidget* widget, qreal size, bool bold = false);
};

// Styles a window's or sheet's whole content: default font of size 14, foreground and tint,
// a dark palette in dos, and the window background behind everything; menus and tool tips opened
// from inside take the same look. The root is restyled at once whenever the theme changes for as
// long as it lives. Views inside follow through palette roles and inherited fonts (or
// Theme::bindFont); a style sheet on a view stops both from reaching the view's children. The
// menu-bar panel and the pairing and setup windows keep the desktop's look and are not passed here.
void themedWindow(QWidget* content);

// Announces theme changes made by anyone (settings, the preference mirror, another store) and
// restyles every root given to themedWindow. Follows whichever store is the standard one: when a
// different store is installed, the next call to shared() looks at it.
class ThemeWatcher : public QObject
{
    Q_OBJECT
public:
    static ThemeWatcher& shared();

    // The look as of the last change seen.
    ThemeMode mode() const { return m_mode; }
    // Restyles root on every change until it is destroyed. themedWindow calls this.
    void track(QWidget* root);
    // Looks at the store again; emits when the effective look differs from the last one seen.
    void recheck();

Q_SIGNALS:
    void themeChanged(ThemeMode mode);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ThemeWatcher();
    QWidget* trackedRootOf(const QWidget* widget) const;
    void restyle();

    // The standard store last read; a different one means the standard store was replaced.
    QPointer<KeyValueStore> m_store;
    QList<QPointer<QWidget>> m_roots;
    ThemeMode m_mode = ThemeMode::dos;
};

// The root of the main window: every child fills its whole area, children lie on top of each
// other, and the root never reports less than its minimums, so the window cannot be made smaller.
// The children's own sizes play no part.
class MacWindowRoot : public QWidget
{
    Q_OBJECT
public:
    MacWindowRoot(qreal minWidth, qreal minHeight, QWidget* parent = nullptr);

    qreal minWidth() const { return m_minWidth; }
    qreal minHeight() const { return m_minHeight; }

    // Takes child over and lays it over the whole root.
    void addChild(QWidget* child);

    // Each axis on its own: the offered length (or the minimum when none is offered), never less
    // than the minimum.
    static QSizeF sizeThatFits(std::optional<qreal> proposedWidth, std::optional<qreal> proposedHeight,
                               qreal minWidth, qreal minHeight);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    void placeChildren();

    qreal m_minWidth;
    qreal m_minHeight;
};

// The JPEG bytes of image drawn at width x height pixels (fractions truncated for the bitmap, the
// image drawn into the unrounded size) with a quality factor from 0 to 1. Nothing when the image is
// empty, the bitmap cannot be made or the encoder gives nothing.
std::optional<QByteArray> jpegData(const QImage& image, qreal width, qreal height, qreal quality);
