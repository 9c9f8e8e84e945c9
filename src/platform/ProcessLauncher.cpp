#include "platform/ProcessLauncher.h"

#include "platform/SystemProcessLauncher.h"

namespace {
ProcessLauncher* g_launcherOverride = nullptr;
}

ProcessLauncher::ProcessLauncher(QObject* parent) : QObject(parent) {}

ProcessLauncher::~ProcessLauncher() = default;

ProcessLauncher& ProcessLauncher::shared()
{
    if (g_launcherOverride)
        return *g_launcherOverride;
    // Never destroyed: children the app leaves running at quit must not be killed by a destructor.
    static auto* system = new SystemProcessLauncher;
    return *system;
}

void ProcessLauncher::setShared(ProcessLauncher* launcher)
{
    g_launcherOverride = launcher;
}
