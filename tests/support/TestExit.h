#pragma once

#include <cstdio>
#include <cstdlib>

// Ends a test process once its tests have run and its application object, with everything the
// tests made, is gone. What the process's own end would still tear down (the statics of Qt, of
// the web engine and of the modules the app loads, in an order nobody sets) is no part of any test,
// and under load it has crashed after every test had passed. Leak-checked builds end normally: the
// leak checker reports at exit.
inline int endTestProcess(int result)
{
#if defined(__SANITIZE_ADDRESS__)
    return result;
#else
    std::fflush(nullptr);
    std::_Exit(result);
#endif
}
