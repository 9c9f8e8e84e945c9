#include "platform/AesGcmEngine.h"

#include "platform/ModuleLoader.h"

namespace {

const AesGcmEngine* loadModule()
{
    const auto make = reinterpret_cast<MakeAesGcmEngine>(
        loadModuleFactory(DUNMERE_MODULE_NAME, DUNMERE_MODULE_BUILT, kMakeAesGcmEngine));
    return make ? make() : nullptr;
}

} // namespace

const AesGcmEngine* AesGcmEngine::loaded()
{
    // Made once, whichever thread asks first; never deleted: the module stays loaded for the life
    // of the process.
    static const AesGcmEngine* engine = loadModule();
    return engine;
}
