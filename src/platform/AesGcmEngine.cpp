#include "platform/AesGcmEngine.h"

#include "platform/ModuleLoader.h"

const AesGcmEngine* AesGcmEngine::loaded()
{
    // Made once, whichever thread asks first; never deleted: the module stays loaded for the life
    // of the process.
    static const AesGcmEngine* engine =
        makeFromModule<MakeAesGcmEngine>(DUNMERE_MODULE_NAME, DUNMERE_MODULE_BUILT, kMakeAesGcmEngine);
    return engine;
}
