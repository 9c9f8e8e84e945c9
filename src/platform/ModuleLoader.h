#pragma once

#include <QtGlobal>

// Loads one of the app's own modules and resolves its factory: first beside the executable once
// installed (<exe>/../lib/dunmere/<fileName>), then where the build made it (builtPath). Nothing
// when neither loads, with a warning that says where it looked. Safe from any thread; a module stays
// loaded for the life of the process.
QFunctionPointer loadModuleFactory(const char* fileName, const char* builtPath, const char* factory);

// The module's factory as the function type it has; nothing when the module does not load.
template <typename Function>
Function loadModuleFunction(const char* fileName, const char* builtPath, const char* factory)
{
    return reinterpret_cast<Function>(loadModuleFactory(fileName, builtPath, factory));
}

// What a module's argument-less factory (of type Make) makes; nothing when the module does not
// load or the factory makes nothing.
template <typename Make> auto makeFromModule(const char* fileName, const char* builtPath, const char* factory)
{
    const Make make = loadModuleFunction<Make>(fileName, builtPath, factory);
    return make ? make() : nullptr;
}
