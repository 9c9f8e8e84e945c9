#include "mission/ScanPdfEngine.h"

#include "platform/ModuleLoader.h"

namespace {

const ScanPdfEngine* loadModule()
{
    const auto make = reinterpret_cast<MakeScanPdfEngine>(
        loadModuleFactory(DUNMERE_MODULE_NAME, DUNMERE_MODULE_BUILT, kMakeScanPdfEngine));
    return make ? make() : nullptr;
}

} // namespace

const ScanPdfEngine* ScanPdfEngine::loaded()
{
    // Made once, whichever thread asks first; never deleted: the module stays loaded for the life
    // of the process.
    static const ScanPdfEngine* engine = loadModule();
    return engine;
}
