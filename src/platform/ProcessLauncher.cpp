#include "platform/ProcessLauncher.h"

#include "platform/SystemProcessLauncher.h"

namespace {
ProcessLauncher* g_override = nullptr;
}

ProcessLauncher::ProcessLauncher(QObject* parent) : QObject(parent) {}

ProcessLauncher::~ProcessLauncher() = default;

ProcessLauncher& ProcessLauncher::shared()
{
    if (g_override)
        return *g_override;
    // Never destroyed: children the app leaves running at quit must not be killed by a destructor.
    static auto* system = new SystemProcessLauncher;
    return *system;
}

void ProcessLauncher::setShared(ProcessLauncher* launcher)
{
    g_override = launcher;
}
