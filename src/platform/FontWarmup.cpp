#include "platform/FontWarmup.h"

#include <fontconfig/fontconfig.h>

FontWarmup::FontWarmup() : m_thread([] { FcInit(); }) {}

FontWarmup::~FontWarmup()
{
    if (m_thread.joinable())
        m_thread.join();
}
