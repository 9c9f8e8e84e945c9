/*
 * Keeps one atomic pointer to an installed layer and falls back to a shared do-nothing object
 * while that pointer is null.
 */
#include "platform/CloudFiles.h"

#include <atomic>

namespace {
std::atomic<CloudFiles*> g_cloudFilesInstalled{nullptr};
}

CloudFiles::~CloudFiles() = default;

CloudFiles& CloudFiles::shared()
{
    if (CloudFiles* files = g_cloudFilesInstalled.load())
        return *files;
    static NoCloudFiles none;
    return none;
}

void CloudFiles::setShared(CloudFiles* files)
{
    g_cloudFilesInstalled.store(files);
}
