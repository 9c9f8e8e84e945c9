#include "mission/ScanPdfEngine.h"

#include "platform/ModuleLoader.h"

const ScanPdfEngine* ScanPdfEngine::loaded()
{
    // Made once, whichever thread asks first; never deleted: the module stays loaded for the life
    // of the process.
    static const ScanPdfEngine* engine =
        makeFromModule<MakeScanPdfEngine>(DUNMERE_MODULE_NAME, DUNMERE_MODULE_BUILT, kMakeScanPdfEngine);
    return engine;
}
