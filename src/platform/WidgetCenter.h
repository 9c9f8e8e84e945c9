#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

// Tells the widget host that what its widgets show has changed, so it rebuilds their timelines.
class WidgetCenter : public QObject
{
    Q_OBJECT
public:
    ~WidgetCenter() override;

    virtual void reloadAllTimelines() = 0;
    // Only the widgets of one kind.
    virtual void reloadTimelines(const QString& kind) = 0;

    // The name of the widget host's local socket, one per user.
    static QString serverName();

    // One reload as it travels to the widget host: a single line. Nothing for a kind that is empty
    // or holds control characters.
    static std::optional<QByteArray> encodeReload(const std::optional<QString>& kind);

    // The process-wide centre. Tests install a fake one; nullptr restores the system one.
    static WidgetCenter& shared();
    static void setShared(WidgetCenter* center);

protected:
    explicit WidgetCenter(QObject* parent = nullptr);
};
