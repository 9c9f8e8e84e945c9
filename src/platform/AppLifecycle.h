#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into an ordinary quit. The signal handler only writes the signal's
// number into a pipe; the main thread reads it and emits terminateRequested, where the app runs its
// normal quit path. One instance at a time may hold the handlers.
class AppLifecycle : public QObject
{
    Q_OBJECT
public:
    explicit AppLifecycle(QObject* parent = nullptr);
    // Puts back the handlers that were there before.
    ~AppLifecycle() override;

    // False when the handlers could not be set up (another instance holds them, or the system
    // refused); the signals then keep their previous effect.
    bool installSignalHandlers();
    bool isInstalled() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void terminateRequested(int signal);

private:
    void drain();

    QSocketNotifier* m_notifier = nullptr;
};
