#include "platform/CloudFiles.h"

#include <atomic>

namespace {
std::atomic<CloudFiles*> g_installed{nullptr};
}

CloudFiles::~CloudFiles() = default;

CloudFiles& CloudFiles::shared()
{
    if (CloudFiles* files = g_installed.load())
        return *files;
    static NoCloudFiles none;
    return none;
}

void CloudFiles::setShared(CloudFiles* files)
{
    g_installed.store(files);
}
