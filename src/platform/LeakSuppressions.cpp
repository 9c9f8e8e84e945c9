// Under the sanitizers (a DUNMERE_SANITIZE build), what third-party libraries keep for the life of
// the process is not ours to free: it is left out of the report so that a report names our own
// code. A suppression matches when any frame of an allocation's stack does, so each names the
// functions inside a library that make what it keeps, never a whole library that calls our code:
// GLib runs every event handler of the app (Qt's event loop is GLib's), Qt's network layer every
// reply handler, libdbus every D-Bus handler, and a leak of ours there must be reported.
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions()
{
    // GLib, GIO, GObject and libsecret keep what they make for the process in static pointers,
    // where it is never a leak; named here are only the functions inside them that lose memory of
    // their own: the locks and thread keys GLib makes with malloc on first use, and the few bytes
    // libsecret's search loses inside GIO for each item found. GLib's allocators are not among
    // them, but for one: GLib keeps no frame pointers, so under the build's fast unwinding the
    // search's stacks end at GLib's zeroing allocator, and only that exact function is named.
    // Strings and objects that our code fails to free come through the others and are reported;
    // our code frees what GLib hands it through owners (the keychain module).
    return "leak:g_mutex_lock\n"
           "leak:g_rec_mutex_lock\n"
           "leak:g_private_get\n"
           "leak:g_private_set\n"
           "leak:secret_item_new_for_dbus_path\n"
           "leak:^g_malloc0$\n"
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
           // no names to match (the browser's threads run nothing else), so they stay whole. The
           // web module's handlers keep out of them: the scheme handler answers from the event
           // loop, with no engine frame beneath what it makes.
           "leak:libQt6Pdf\n"
           "leak:libQt6WebEngineCore\n"
           // The gesture recognisers QScroller registers.
           "leak:QScroller::grabGesture\n";
}
