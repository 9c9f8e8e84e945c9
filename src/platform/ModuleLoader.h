#pragma once

#include <QtGlobal>

// Loads one of the app's own modules and resolves its factory: first beside the executable once
// installed (<exe>/../lib/dunmere/<fileName>), then where the build made it (builtPath). Nothing
// when neither loads, with a warning that says where it looked. Safe from any thread; a module stays
// loaded for the life of the process.
QFunctionPointer loadModuleFactory(const char* fileName, const char* builtPath, const char* factory);
