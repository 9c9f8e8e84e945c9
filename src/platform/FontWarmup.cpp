#include "platform/FontWarmup.h"

#include <fontconfig/fontconfig.h>

FontWarmup::FontWarmup() : m_thread([] { FcInit(); }) {}
