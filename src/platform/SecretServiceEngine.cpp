#include "platform/SecretServiceEngine.h"

#include "platform/ModuleLoader.h"

const SecretServiceEngine* SecretServiceEngine::loaded()
{
    // Made once, whichever thread asks first; never deleted: the module stays loaded for the life
    // of the process.
    static const SecretServiceEngine* engine = makeFromModule<MakeSecretServiceEngine>(
        DUNMERE_MODULE_NAME, DUNMERE_MODULE_BUILT, kMakeSecretServiceEngine);
    return engine;
}
