#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

// The app's windows by id ("main", "pair", "setup"): at most one window per id. Asking for an id
// whose window exists brings that window forward; otherwise the factory makes it. Windows stay
// with the registry while they live, and closing one only hides it unless it deletes itself.
class WindowRegistry : public QObject
{
    Q_OBJECT
public:
    using Factory = std::function<QWidget*()>;

    explicit WindowRegistry(QObject* parent = nullptr);
    // Deletes the windows it still holds.
    ~WindowRegistry() override;

    // Shows, raises and activates the window of that id, making it first when there is none.
    // Returns the window, or nullptr when the factory made none.
    QWidget* open(const QString& id, const Factory& factory);
    // The window of that id, if it exists (shown or not).
    QWidget* window(const QString& id) const;
    bool isVisible(const QString& id) const;

private:
    QHash<QString, QPointer<QWidget>> m_windows;
};
