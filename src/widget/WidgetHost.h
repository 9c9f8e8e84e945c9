#pragma once

#include "widget/Placement.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>

class QDialog;
class WidgetGallery;
class WidgetRegistry;
class WidgetReloadServer;
class WidgetWindow;

// The desktop's widget service, as this host stands in for it: the placed widgets with their
// timelines, the app's reload requests, and the commands of the widgets' context menus. Placements
// are kept in PlacementStore; every change is saved at once.
class WidgetHost : public QObject
{
    Q_OBJECT
public:
    // reloadServerName: the reload socket's name (empty: the one the app talks to).
    explicit WidgetHost(const WidgetRegistry& registry, const QString& reloadServerName = {},
                        QObject* parent = nullptr);
    ~WidgetHost() override;

    // Listens for reloads, removes the temporary copies a killed host's saves left in its folder,
    // and shows the placed widgets: on the very first start the agents widget, with nothing placed
    // the gallery. False when another host already listens (it then touches no file).
    bool start();

    QList<WidgetWindow*> windows() const;
    WidgetGallery* gallery() const;
    QDialog* editor() const;

    // "Add Widget…".
    WidgetGallery* openGallery();
    WidgetWindow* addWidget(const QString& kind, WidgetFamily family);
    void removeWidget(WidgetWindow* window);
    // "Edit Widget…" for a configurable kind (the stack): its configuration editor.
    QDialog* editWidget(WidgetWindow* window);
    // A stack arrow: records the pick and reloads the widget whose arrow it was.
    void flip(WidgetWindow* window, const QString& screen);

    void reloadAll();
    void reload(const QString& kind);

Q_SIGNALS:
    // Nothing is placed and the gallery is closed: the host has nothing to show.
    void idle();

private:
    WidgetWindow* show(const Placement& placement);
    void save();
    void checkIdle();
    QPoint freePosition(WidgetFamily family) const;

    const WidgetRegistry& m_registry;
    WidgetReloadServer* m_server;
    QList<QPointer<WidgetWindow>> m_windows;
    QPointer<WidgetGallery> m_gallery;
    QPointer<QDialog> m_editor;
};
