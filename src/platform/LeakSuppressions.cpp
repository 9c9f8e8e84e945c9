// Under the sanitizers (a DUNMERE_SANITIZE build), what third-party libraries keep for the life of
// the process is not ours to free: it is left out of the report so that a report names our own
// code. A suppression matches when any frame of an allocation's stack does, so each names the
// functions inside a library that make what it keeps, never a whole library that calls our code:
// GLib runs every event handler of the app (Qt's event loop is GLib's), Qt's network layer every
// reply handler, libdbus every D-Bus handler, and a leak of ours there must be reported.
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions()
{
    // GLib, GIO, GObject and libsecret: their own allocator (types, quarks, the default main
    // context, cached settings and connections), and the locks and thread keys GLib makes with
    // malloc on first use.
    return "leak:g_malloc\n"
           "leak:g_realloc\n"
           "leak:g_try_malloc\n"
           "leak:g_slice_alloc\n"
           "leak:g_mutex_lock\n"
           "leak:g_rec_mutex_lock\n"
           "leak:g_private_get\n"
           "leak:g_private_set\n"
           // libdbus (under QtDBus): its allocator.
           "leak:dbus_malloc\n"
           "leak:dbus_realloc\n"
           // Qt's network layer: the C library's resolver state behind host lookups, and the
           // system proxy lookup.
           "leak:getaddrinfo\n"
           "leak:QNetworkProxyFactory::systemProxyForQuery\n"
           // Libraries that never call our code, so that anything made inside them is theirs:
           // fontconfig and the udev monitor the browser opens.
           "leak:libfontconfig\n"
           "leak:libudev\n"
           // The PDF and browser engines inside QtPdf and QtWebEngine: their own functions carry
           // no names to match, so they stay whole (a leak in a handler they call directly is not
           // reported).
           "leak:libQt6Pdf\n"
           "leak:libQt6WebEngineCore\n"
           // The gesture recognisers QScroller registers.
           "leak:QScroller::grabGesture\n";
}
