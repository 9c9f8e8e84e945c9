// Showing the app's main window until its first paint, beside a bare QMainWindow of the same size
// in the same process. The app's window should cost at most three times the bare one; the
// "vs_bare" counter of the app's run is that ratio.
//
// Showing a window is measured on a display server (scripts/bench starts one when there is
// none): the offscreen platform makes no native window, maps nothing and waits for no expose, so
// its bare window costs a small fraction of what any desktop charges and the ratio there measures
// little more than the number of widgets. Without a display the offscreen platform still runs the
// benchmark, and says so.
#include "app/MainWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Notes the first paint of any widget of one window.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget* window) : m_window(window) { qApp->installEventFilter(this); }
    ~PaintWatch() override { qApp->removeEventFilter(this); }

    bool painted() const { return m_painted; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == m_window)
            m_painted = true;
        return false;
    }

private:
    QWidget* m_window;
    bool m_painted = false;
};

// Builds a window, shows it and runs the event loop until the paint pass that drew it has ended.
template <typename Make> qint64 showUntilPainted(Make make)
{
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QMainWindow> window(make());
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    PaintWatch watch(window.get());
    window->show();
    while (!watch.painted())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    const qint64 elapsed = clock.nsecsElapsed();
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return elapsed;
}

QMainWindow* bareWindow()
{
    auto* window = new QMainWindow;
    window->resize(MainWindow::kDefaultWidth, MainWindow::kDefaultHeight);
    return window;
}

double g_bareMeanNs = 0;

// The offscreen test platform complains on stderr about every window with a minimum size, a
// write real desktops never make: it is kept out of the app's time.
QtMessageHandler g_previousHandler = nullptr;
void dropPlatformNoise(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1StringView("does not support propagateSizeHints")))
        return;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

void BM_BareMainWindow(benchmark::State& state)
{
    qint64 total = 0;
    for (auto _ : state)
        total += showUntilPainted(bareWindow);
    g_bareMeanNs = double(total) / double(state.iterations());
}
BENCHMARK(BM_BareMainWindow)->Unit(benchmark::kMillisecond);

void BM_AppMainWindow(benchmark::State& state)
{
    qint64 total = 0;
    for (auto _ : state)
        total += showUntilPainted([] { return new MainWindow; });
    if (g_bareMeanNs > 0)
        state.counters["vs_bare"] = double(total) / double(state.iterations()) / g_bareMeanNs;
}
BENCHMARK(BM_AppMainWindow)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The window reads the look from the standard preferences: keep them away from the user's.
    QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(name, home.path().toUtf8() + '/' + name);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsSet("DISPLAY") ? "xcb" : "offscreen");
    QApplication app(argc, argv);
    if (QGuiApplication::platformName() == QLatin1StringView("offscreen"))
        qWarning("bench_mainwindow: no display server, so no native window is measured");
    g_previousHandler = qInstallMessageHandler(dropPlatformNoise);

    // One of each first, so that loading fonts and styles once is not counted against either.
    showUntilPainted(bareWindow);
    showUntilPainted([] { return new MainWindow; });

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
