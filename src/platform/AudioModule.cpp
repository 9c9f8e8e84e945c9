// The audio module's entry point: everything behind it links the audio stack (QtMultimedia,
// QtTextToSpeech, pocketsphinx, speexdsp), which the app maps only when voice is first used.
#include "platform/SystemVoiceDevices.h"

#include <QtGlobal>

#include <type_traits>

extern "C" Q_DECL_EXPORT VoiceDevices* dunmere_make_voice_devices()
{
    return new SystemVoiceDevices;
}

// The type checks what the app resolves.
static_assert(std::is_same_v<decltype(&dunmere_make_voice_devices), MakeVoiceDevices>);
