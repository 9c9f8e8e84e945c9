#include "platform/Symbols.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QStandardPaths>

namespace {

// The Material Icons character of each symbol name.
struct Entry
{
    const char* name;
    char32_t codePoint;
};

constexpr Entry kTable[] = {
    {"1.circle", 0xe400},                                      // looks_one
    {"2.circle", 0xe401},                                      // looks_two
    {"3.circle", 0xe3fb},                                      // looks_3
    {"antenna.radiowaves.left.and.right", 0xe51e},             // sensors
    {"antenna.radiowaves.left.and.right.circle.fill", 0xe1e2}, // wifi_tethering
    {"antenna.radiowaves.left.and.right.slash", 0xe51f},       // sensors_off
    {"apple.terminal", 0xeb8e},                                // terminal
    {"archivebox", 0xe149},                                    // archive
    {"archivebox.fill", 0xe149},                               // archive
    {"arrow.clockwise", 0xe5d5},                               // refresh
    {"arrow.left", 0xe5c4},                                    // arrow_back
    {"arrow.right", 0xe5c8},                                   // arrow_forward
    {"arrow.triangle.branch", 0xf184},                         // alt_route
    {"arrow.up.circle.fill", 0xf182},                          // arrow_circle_up
    {"arrow.up.right.square", 0xe89e},                         // open_in_new
    {"arrow.uturn.backward", 0xe166},                          // undo
    {"bell", 0xe7f5},                                          // notifications_none
    {"bell.fill", 0xe7f4},                                     // notifications
    {"bolt", 0xea0b},                                          // bolt
    {"bolt.fill", 0xea0b},                                     // bolt
    {"bolt.horizontal.circle", 0xe932},                        // offline_bolt
    {"bolt.horizontal.circle.fill", 0xe932},                   // offline_bolt
    {"bookmark", 0xe867},                                      // bookmark_border
    {"bookmark.fill", 0xe866},                                 // bookmark
    {"calendar", 0xe935},                                      // calendar_today
    {"calendar.badge.plus", 0xe742},                           // edit_calendar
    {"camera", 0xe412},                                        // photo_camera
    {"checkmark", 0xe5ca},                                     // check
    {"checkmark.circle", 0xe92d},                              // check_circle_outline
    {"checkmark.circle.fill", 0xe86c},                         // check_circle
    {"checkmark.square", 0xe834},                              // check_box
    {"chevron.down", 0xe5cf},                                  // expand_more
    {"chevron.left", 0xe5cb},                                  // chevron_left
    {"chevron.right", 0xe5cc},                                 // chevron_right
    {"chevron.up", 0xe5ce},                                    // expand_less
    {"circle", 0xe836},                                        // radio_button_unchecked
    {"circle.fill", 0xef4a},                                   // circle
    {"clock", 0xe8b5},                                         // schedule
    {"clock.fill", 0xe924},                                    // watch_later
    {"cloud", 0xe2c2},                                         // cloud_queue
    {"desktopcomputer", 0xe30c},                               // desktop_windows
    {"doc", 0xe24d},                                           // insert_drive_file
    {"doc.badge.plus", 0xe89c},                                // note_add
    {"doc.on.doc", 0xe14d},                                    // content_copy
    {"doc.text", 0xe873},                                      // description
    {"doc.text.magnifyingglass", 0xe880},                      // find_in_page
    {"ellipsis", 0xe5d3},                                      // more_horiz
    {"ellipsis.bubble", 0xe625},                               // sms
    {"ellipsis.circle", 0xef64},                               // pending
    {"envelope", 0xe0e1},                                      // mail_outline
    {"envelope.fill", 0xe158},                                 // mail
    {"exclamationmark.triangle", 0xf083},                      // warning_amber
    {"exclamationmark.triangle.fill", 0xe002},                 // warning
    {"eye", 0xe8f4},                                           // visibility
    {"eye.slash", 0xe8f5},                                     // visibility_off
    {"folder", 0xe2c8},                                        // folder_open
    {"folder.fill", 0xe2c7},                                   // folder
    {"gear", 0xe8b8},                                          // settings
    {"gearshape", 0xe8b8},                                     // settings
    {"gearshape.fill", 0xe8b8},                                // settings
    {"globe", 0xe894},                                         // language
    {"hand.raised", 0xe764},                                   // back_hand
    {"hand.raised.fill", 0xe764},                              // back_hand
    {"house", 0xe88a},                                         // home
    {"icloud", 0xe2c2},                                        // cloud_queue
    {"info.circle", 0xe88f},                                   // info_outline
    {"info.circle.fill", 0xe88e},                              // info
    {"iphone", 0xe32c},                                        // smartphone
    {"keyboard", 0xe312},                                      // keyboard
    {"laptopcomputer", 0xe31e},                                // laptop
    {"laptopcomputer.and.iphone", 0xe1b1},                     // devices
    {"link", 0xe157},                                          // link
    {"list.bullet", 0xe896},                                   // list
    {"list.bullet.rectangle.fill", 0xe0ee},                    // list_alt
    {"lock", 0xe897},                                          // lock
    {"lock.fill", 0xe897},                                     // lock
    {"lock.open", 0xe898},                                     // lock_open
    {"magnifyingglass", 0xe8b6},                               // search
    {"map", 0xe55b},                                           // map
    {"map.fill", 0xe55b},                                      // map
    {"message", 0xe0cb},                                       // chat_bubble_outline
    {"message.fill", 0xe0ca},                                  // chat_bubble
    {"mic", 0xe02a},                                           // mic_none
    {"mic.fill", 0xe029},                                      // mic
    {"mic.slash", 0xe02b},                                     // mic_off
    {"minus", 0xe15b},                                         // remove
    {"network", 0xeb2f},                                       // lan
    {"paperclip", 0xe226},                                     // attach_file
    {"paperplane", 0xe163},                                    // send
    {"paperplane.fill", 0xe163},                               // send
    {"pause.fill", 0xe034},                                    // pause
    {"pencil", 0xe3c9},                                        // edit
    {"person", 0xe7ff},                                        // person_outline
    {"person.crop.circle", 0xe853},                            // account_circle
    {"person.fill", 0xe7fd},                                   // person
    {"phone", 0xe0b0},                                         // call
    {"phone.down", 0xe0b1},                                    // call_end
    {"phone.down.fill", 0xe0b1},                               // call_end
    {"phone.fill", 0xe0b0},                                    // call
    {"photo", 0xe3f4},                                         // image
    {"photo.badge.plus", 0xe43e},                              // add_photo_alternate
    {"pin", 0xf10d},                                           // push_pin
    {"pin.fill", 0xf10d},                                      // push_pin
    {"pin.slash", 0xf10d},                                     // push_pin
    {"play.fill", 0xe037},                                     // play_arrow
    {"plus", 0xe145},                                          // add
    {"plus.circle", 0xe148},                                   // add_circle_outline
    {"plus.circle.fill", 0xe147},                              // add_circle
    {"questionmark.circle", 0xe8fd},                           // help_outline
    {"rectangle.bottomthird.inset.filled", 0xe06c},            // call_to_action
    {"rectangle.split.1x2", 0xe8e9},                           // view_agenda
    {"sidebar.left", 0xf114},                                  // view_sidebar
    {"sparkles", 0xe65f},                                      // auto_awesome
    {"square", 0xe835},                                        // check_box_outline_blank
    {"square.and.arrow.up", 0xe6b8},                           // ios_share
    {"square.and.pencil", 0xe560},                             // rate_review
    {"square.grid.2x2", 0xe9b0},                               // grid_view
    {"square.grid.2x2.fill", 0xe9b0},                          // grid_view
    {"star", 0xe83a},                                          // star_border
    {"star.fill", 0xe838},                                     // star
    {"stop.circle", 0xef71},                                   // stop_circle
    {"stop.circle.fill", 0xef71},                              // stop_circle
    {"stop.fill", 0xe047},                                     // stop
    {"sun.max", 0xe430},                                       // wb_sunny
    {"sun.max.fill", 0xe430},                                  // wb_sunny
    {"terminal", 0xeb8e},                                      // terminal
    {"terminal.fill", 0xeb8e},                                 // terminal
    {"text.badge.star", 0xe8d0},                               // stars
    {"text.cursor", 0xe262},                                   // text_fields
    {"trash", 0xe92e},                                         // delete_outline
    {"trash.fill", 0xe872},                                    // delete
    {"tray", 0xe156},                                          // inbox
    {"tray.and.arrow.down", 0xe168},                           // move_to_inbox
    {"tray.full", 0xe156},                                     // inbox
    {"tray.full.fill", 0xe156},                                // inbox
    {"waveform", 0xe1b8},                                      // graphic_eq
    {"wifi", 0xe63e},                                          // wifi
    {"wifi.slash", 0xe648},                                    // wifi_off
    {"wrench.and.screwdriver", 0xe869},                        // build
    {"wrench.and.screwdriver.fill", 0xe869},                   // build
    {"xmark", 0xe5cd},                                         // close
    {"xmark.circle", 0xe888},                                  // highlight_off
    {"xmark.circle.fill", 0xe5c9},                             // cancel
};

// radio_button_unchecked: a plain circle, the same mark the screens use for "nothing specific".
constexpr char32_t kGeneric = 0xe836;

const char kFontFile[] = "fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

const QHash<QString, char32_t>& table()
{
    static const QHash<QString, char32_t> map = [] {
        QHash<QString, char32_t> m;
        for (const Entry& e : kTable)
            m.insert(QString::fromLatin1(e.name), e.codePoint);
        return m;
    }();
    return map;
}

QString loadFontFamily()
{
    // The system's fonts are listed first: a file added after them is the one drawn under its
    // family's name, not a converted copy that the system lists under the same name.
    const QStringList installed = QFontDatabase::families();
    QStringList candidates =
        QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QString::fromLatin1(kFontFile));
    candidates.append(QStringLiteral("/usr/share/") + QString::fromLatin1(kFontFile));
    for (const QString& path : candidates) {
        if (!QFile::exists(path))
            continue;
        const int id = QFontDatabase::addApplicationFont(path);
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (id >= 0 && !families.isEmpty())
            return families.first();
    }
    if (installed.contains(QStringLiteral("Material Icons")))
        return QStringLiteral("Material Icons");
    return {};
}

class SymbolIconEngine final : public QIconEngine
{
public:
    SymbolIconEngine(char32_t codePoint, const QColor& color) : m_codePoint(codePoint), m_color(color) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor color = m_color.isValid() ? m_color : QGuiApplication::palette().color(QPalette::WindowText);
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.4f);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::TextAntialiasing);
        const QString family = Symbols::fontFamily();
        if (!family.isEmpty()) {
            QFont font(family);
            font.setPixelSize(qMax(1, qMin(rect.width(), rect.height())));
            painter->setFont(font);
            painter->setPen(color);
            painter->drawText(rect, Qt::AlignCenter, QString::fromUcs4(&m_codePoint, 1));
        } else {
            // No icon font: a ring still shows that something is there.
            const int side = qMin(rect.width(), rect.height());
            painter->setPen(QPen(color, qMax<qreal>(1.0, side / 10.0)));
            painter->setBrush(Qt::NoBrush);
            const QRectF ring(0, 0, side * 0.75, side * 0.75);
            painter->drawEllipse(ring.translated(QRectF(rect).center() - ring.center()));
        }
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new SymbolIconEngine(m_codePoint, m_color); }
    QString key() const override { return QStringLiteral("dunmere-symbol"); }
    bool isNull() override { return false; }

private:
    char32_t m_codePoint;
    QColor m_color;
};

} // namespace

QIcon Symbols::icon(const QString& name, const QColor& color)
{
    return QIcon(new SymbolIconEngine(codePoint(name), color));
}

bool Symbols::isKnown(const QString& name)
{
    return table().contains(name);
}

QStringList Symbols::knownNames()
{
    QStringList names = table().keys();
    names.sort();
    return names;
}

char32_t Symbols::codePoint(const QString& name)
{
    return table().value(name, kGeneric);
}

QString Symbols::fontFamily()
{
    static const QString family = loadFontFamily();
    return family;
}

LaunchReadAhead Symbols::loadAhead()
{
    return LaunchReadAhead([] { fontFamily(); });
}
