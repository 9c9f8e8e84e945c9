// Under the sanitizers (a DUNMERE_SANITIZE build), what GLib, gio, libsecret, D-Bus, fontconfig,
// Qt's network layer (its proxy and host lookups), the PDF and browser engines inside QtPdf and
// QtWebEngine (with the udev monitor the browser opens) and the gesture recognisers that QScroller
// registers keep for the life of the process is not ours to free: leave it out of the report so
// that a report names our own code.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __asan_default_options();

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libglib-2.0\n"
           "leak:libgio-2.0\n"
           "leak:libgobject-2.0\n"
           "leak:libsecret-1\n"
           "leak:libdbus-1\n"
           "leak:libfontconfig\n"
           "leak:libQt6Network\n"
           "leak:libQt6Pdf\n"
           "leak:libQt6WebEngineCore\n"
           "leak:libudev\n"
           "leak:QScroller::grabGesture\n";
}

// The browser engine inside QtWebEngine frees some objects with a size other than the one they were
// made with, which its own allocator allows. A mismatch of ours is caught at compile time instead:
// deleting through a base without a virtual destructor is a warning, and warnings fail the build.
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
