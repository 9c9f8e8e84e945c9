#include "app/TrayIcon.h"

#include "app/HomeBaseStatus.h"
#include "app/MenuPanel.h"
#include "app/MenuPanelModel.h"
#include "platform/Symbols.h"
#include "ui/Theme.h"
#include "ui/PlainText.h"

#include <QCursor>
#include <QFrame>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

namespace {

const QString kUnreachable = QStringLiteral("antenna.radiowaves.left.and.right.slash");
const QString kBusy = QStringLiteral("antenna.radiowaves.left.and.right.circle.fill");
const QString kIdle = QStringLiteral("antenna.radiowaves.left.and.right");

QPixmap tile(const QString& symbol, int side)
{
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const qreal radius = side * 0.22;
    shape.addRoundedRect(QRectF(0, 0, side, side), radius, radius);
    painter.fillPath(shape, QColor(17, 17, 17));
    const QColor ink = symbol == kUnreachable ? QColor(150, 150, 150) : Color::phosphor();
    const int glyph = qRound(side * 0.78);
    const QRect area((side - glyph) / 2, (side - glyph) / 2, glyph, glyph);
    Symbols::icon(symbol, ink).paint(&painter, area);
    return pixmap;
}

// Draws the tile of one symbol at whatever size is asked, when it is asked.
class TileIconEngine final : public QIconEngine
{
public:
    TileIconEngine(QString symbol, QList<int> sides) : m_symbol(std::move(symbol)), m_sides(std::move(sides))
    {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = qMax(1, qMin(size.width(), size.height()));
        auto found = m_drawn.constFind(side);
        if (found == m_drawn.constEnd())
            found = m_drawn.insert(side, tile(m_symbol, side));
        return *found;
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (int side : m_sides)
            sizes.append(QSize(side, side));
        return sizes;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = qMin(size.width(), size.height());
        return {side, side};
    }

    QIconEngine* clone() const override { return new TileIconEngine(m_symbol, m_sides); }

private:
    QString m_symbol;
    QList<int> m_sides;
    QHash<int, QPixmap> m_drawn;
};

} // namespace

TrayIcon::TrayIcon(MenuPanelModel& model, QObject* parent) : QObject(parent), m_model(model)
{
    m_tray = new QSystemTrayIcon(this);
    m_menu = new QMenu;
    auto* menu = new MenuPanelMenu(m_model, m_menu, MenuPanelMenu::Variant::tray);
    connect(menu, &MenuPanelMenu::panelRequested, this, &TrayIcon::showPanel);
    m_tray->setContextMenu(m_menu);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            togglePanel();
    });
    // Opening a window or quitting from the panel puts the panel away.
    connect(&m_model, &MenuPanelModel::windowRequested, this, &TrayIcon::hidePanel);
    connect(&m_model, &MenuPanelModel::quitRequested, this, &TrayIcon::hidePanel);
    connect(&m_model, &MenuPanelModel::changed, this, &TrayIcon::update);
    update();
    m_tray->show();
}

TrayIcon::~TrayIcon()
{
    delete m_popup.data();
    delete m_menu;
}

QString TrayIcon::symbolName(bool reachable, bool hasActiveChats)
{
    if (!reachable)
        return kUnreachable;
    return hasActiveChats ? kBusy : kIdle;
}

QIcon TrayIcon::iconFor(const QString& symbol)
{
    return QIcon(new TileIconEngine(symbol, {16, 22, 24, 32, 48, 64, 128}));
}

QIcon TrayIcon::appIcon()
{
    return QIcon(new TileIconEngine(symbolName(true, false), {32, 64}));
}

bool TrayIcon::isSystemTrayAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::update()
{
    const HomeBaseStatus& status = m_model.status();
    const QString symbol = symbolName(status.reachable(), !status.activeChats().isEmpty());
    m_tray->setToolTip(plainToolTip(QStringLiteral("Dunmere · ") + m_model.statusWord()));
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    m_tray->setIcon(iconFor(symbol));
}

MenuPanel* TrayIcon::panel()
{
    if (!m_popup) {
        auto* popup = new QFrame(nullptr, Qt::Popup);
        popup->setObjectName(QStringLiteral("MenuPanelPopup"));
        popup->setFrameShape(QFrame::StyledPanel);
        auto* layout = new QVBoxLayout(popup);
        layout->setContentsMargins(0, 0, 0, 0);
        m_panel = new MenuPanel(m_model, popup);
        layout->addWidget(m_panel);
        connect(m_panel, &MenuPanel::aboutToAct, this, &TrayIcon::hidePanel);
        m_popup = popup;
    }
    return m_panel;
}

void TrayIcon::showPanel()
{
    panel();
    QWidget* popup = m_popup;
    popup->adjustSize();
    const QRect icon = m_tray->geometry();
    const QPoint anchor = icon.isValid() ? icon.center() : QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(anchor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(anchor, popup->size());
    const QSize size = popup->size();
    // Under a tray at the top of the screen, above one at the bottom; always inside the screen.
    QPoint at(anchor.x() - size.width() / 2, anchor.y() + (icon.isValid() ? icon.height() / 2 : 0));
    if (at.y() + size.height() > room.bottom())
        at.setY(anchor.y() - size.height() - (icon.isValid() ? icon.height() / 2 : 0));
    at.setX(qBound(room.left(), at.x(), qMax(room.left(), room.right() - size.width())));
    at.setY(qBound(room.top(), at.y(), qMax(room.top(), room.bottom() - size.height())));
    popup->move(at);
    popup->show();
    popup->raise();
    popup->activateWindow();
}

void TrayIcon::hidePanel()
{
    if (m_popup)
        m_popup->hide();
}

void TrayIcon::togglePanel()
{
    if (isPanelVisible())
        hidePanel();
    else
        showPanel();
}

bool TrayIcon::isPanelVisible() const
{
    return m_popup && m_popup->isVisible();
}
