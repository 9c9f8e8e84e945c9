#include "widget/WidgetHost.h"

#include "platform/WidgetReloadServer.h"
#include "widget/StackConfigDialog.h"
#include "widget/StackFlip.h"
#include "widget/TimelineRunner.h"
#include "widget/WidgetGallery.h"
#include "widget/WidgetRegistry.h"
#include "widget/WidgetWindow.h"

#include <QDateTime>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QUuid>

#include <algorithm>
#include <functional>

namespace {
// The gap kept between a new widget and the screen's edge, and between stacked new widgets.
constexpr int kGap = 24;
const QLatin1StringView kAgentsKind("TarnvalesWidget");
// Taken when the program is loaded, before any save of its own can start.
const QDateTime g_loaded = QDateTime::currentDateTimeUtc();
} // namespace

WidgetHost::WidgetHost(const WidgetRegistry& registry, const QString& reloadServerName, QObject* parent)
    : QObject(parent), m_registry(registry), m_server(new WidgetReloadServer(reloadServerName, this))
{
    connect(m_server, &WidgetReloadServer::reloadAllRequested, this, &WidgetHost::reloadAll);
    connect(m_server, &WidgetReloadServer::reloadRequested, this, &WidgetHost::reload);
}

WidgetHost::~WidgetHost()
{
    for (const QPointer<WidgetWindow>& w : std::as_const(m_windows))
        delete w.data();
    delete m_gallery.data();
    delete m_editor.data();
}

bool WidgetHost::start()
{
    if (!m_server->listen())
        return false;
    // The one host of this user from here on: a temporary copy older than this process is what a
    // killed host's save left behind, and nothing else writes in the host's folder.
    PlacementStore::removeStaleTemporaries(g_loaded);
    std::optional<QList<Placement>> placements = PlacementStore::load();
    if (!placements) {
        // The very first start: the agents widget, where the user will see it.
        if (m_registry.find(kAgentsKind)) {
            Placement agents{QUuid::createUuid().toString(QUuid::WithoutBraces),
                             kAgentsKind,
                             WidgetFamily::medium,
                             QPoint(),
                             {}};
            agents.position = freePosition(agents.family);
            placements = QList<Placement>{agents};
        } else {
            placements = QList<Placement>();
        }
        PlacementStore::save(*placements);
    }
    for (const Placement& p : std::as_const(*placements))
        show(p);
    if (windows().isEmpty())
        openGallery();
    return true;
}

QList<WidgetWindow*> WidgetHost::windows() const
{
    QList<WidgetWindow*> out;
    for (const QPointer<WidgetWindow>& w : m_windows) {
        if (w)
            out.append(w);
    }
    return out;
}

WidgetGallery* WidgetHost::gallery() const
{
    return m_gallery;
}

QDialog* WidgetHost::editor() const
{
    return m_editor;
}

WidgetGallery* WidgetHost::openGallery()
{
    if (m_gallery) {
        m_gallery->raise();
        m_gallery->activateWindow();
        return m_gallery;
    }
    m_gallery = new WidgetGallery(m_registry);
    m_gallery->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_gallery, &WidgetGallery::chosen, this,
            [this](const QString& kind, WidgetFamily family) { addWidget(kind, family); });
    connect(m_gallery, &QObject::destroyed, this, &WidgetHost::checkIdle, Qt::QueuedConnection);
    m_gallery->show();
    return m_gallery;
}

WidgetWindow* WidgetHost::addWidget(const QString& kind, WidgetFamily family)
{
    const WidgetDescriptor* descriptor = m_registry.find(kind);
    if (!descriptor || !descriptor->families.contains(family))
        return nullptr;
    Placement p{QUuid::createUuid().toString(QUuid::WithoutBraces), kind, family, freePosition(family),
                descriptor->defaultConfiguration.value_or(QJsonObject())};
    WidgetWindow* window = show(p);
    save();
    return window;
}

void WidgetHost::removeWidget(WidgetWindow* window)
{
    m_windows.removeAll(window);
    window->hide();
    window->deleteLater();
    save();
    checkIdle();
}

QDialog* WidgetHost::editWidget(WidgetWindow* window)
{
    if (!window->configurable())
        return nullptr;
    delete m_editor.data();
    QPointer<WidgetWindow> target(window);
    m_editor = new StackConfigDialog(StackConfig::fromJson(window->placement().configuration),
                                     [this, target](const QJsonObject& configuration) {
                                         if (!target)
                                             return;
                                         target->setConfiguration(configuration);
                                         save();
                                     });
    m_editor->setAttribute(Qt::WA_DeleteOnClose);
    m_editor->show();
    return m_editor;
}

void WidgetHost::flip(WidgetWindow* window, const QString& screen)
{
    StackFlip{screen}.perform();
    // The widget service reloads a widget after one of its buttons ran.
    window->runner()->reload();
}

void WidgetHost::reloadAll()
{
    for (WidgetWindow* w : windows())
        w->runner()->reload();
}

void WidgetHost::reload(const QString& kind)
{
    for (WidgetWindow* w : windows()) {
        if (w->placement().kind == kind)
            w->runner()->reload();
    }
}

WidgetWindow* WidgetHost::show(const Placement& placement)
{
    const WidgetDescriptor* descriptor = m_registry.find(placement.kind);
    // A kind this host no longer offers, or a size it does not come in, is left out.
    if (!descriptor || !descriptor->families.contains(placement.family))
        return nullptr;
    auto* window = new WidgetWindow(*descriptor, placement);
    m_windows.append(window);
    connect(window, &WidgetWindow::addRequested, this, &WidgetHost::openGallery);
    connect(window, &WidgetWindow::editRequested, this, [this, window] { editWidget(window); });
    connect(window, &WidgetWindow::removeRequested, this, [this, window] { removeWidget(window); });
    connect(window, &WidgetWindow::moved, this, &WidgetHost::save);
    connect(window, &WidgetWindow::flipRequested, this,
            [this, window](const QString& screen) { flip(window, screen); });
    window->show();
    window->runner()->reload();
    return window;
}

void WidgetHost::save()
{
    QList<Placement> placements;
    for (WidgetWindow* w : windows())
        placements.append(w->placement());
    PlacementStore::save(placements);
}

void WidgetHost::checkIdle()
{
    if (windows().isEmpty() && !m_gallery)
        Q_EMIT idle();
}

QPoint WidgetHost::freePosition(WidgetFamily family) const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    const QSize size = widgetSize(family).toSize();
    QList<QRect> taken;
    for (const WidgetWindow* w : windows())
        taken.append(w->geometry());
    // Columns from the screen's right edge leftwards, each filled from the top: the first place
    // where the new widget, with a gap around it, touches none already there. The places worth
    // trying are the screen's corner and those just left of or just below a placed widget.
    QList<int> xs{area.right() - size.width() - kGap};
    QList<int> ys{area.top() + kGap};
    for (const QRect& r : std::as_const(taken)) {
        xs.append(r.left() - kGap - size.width());
        xs.append(r.left());
        ys.append(r.bottom() + 1 + kGap);
        ys.append(r.top());
    }
    std::sort(xs.begin(), xs.end(), std::greater<int>());
    std::sort(ys.begin(), ys.end());
    const QRect inside = area.adjusted(kGap, kGap, -kGap, -kGap);
    for (const int x : std::as_const(xs)) {
        for (const int y : std::as_const(ys)) {
            const QRect spot(QPoint(x, y), size);
            if (!inside.contains(spot))
                continue;
            const QRect apart = spot.adjusted(-kGap + 1, -kGap + 1, kGap - 1, kGap - 1);
            if (std::none_of(taken.cbegin(), taken.cend(),
                             [&apart](const QRect& r) { return r.intersects(apart); }))
                return spot.topLeft();
        }
    }
    // A full screen: one step down and left of the last widget, so the new one still shows apart.
    const int offset = int(taken.size()) * kGap;
    return QPoint(area.right() - size.width() - kGap - offset, area.top() + kGap + offset);
}
