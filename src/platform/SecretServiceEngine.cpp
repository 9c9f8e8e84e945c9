#include "platform/SecretServiceEngine.h"

#include "platform/ModuleLoader.h"

namespace {

const SecretServiceEngine* loadModule()
{
    const auto make = reinterpret_cast<MakeSecretServiceEngine>(
        loadModuleFactory(DUNMERE_MODULE_NAME, DUNMERE_MODULE_BUILT, kMakeSecretServiceEngine));
    return make ? make() : nullptr;
}

} // namespace

const SecretServiceEngine* SecretServiceEngine::loaded()
{
    // Made once, whichever thread asks first; never deleted: the module stays loaded for the life
    // of the process.
    static const SecretServiceEngine* engine = loadModule();
    return engine;
}
