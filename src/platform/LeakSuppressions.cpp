// Under the leak checker (a DUNMERE_SANITIZE build), what GLib, gio, libsecret, D-Bus, fontconfig
// and Qt's network layer (its proxy and host lookups) keep for the life of the process is not ours
// to free: leave it out of the report so that a report names our own code.
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libglib-2.0\n"
           "leak:libgio-2.0\n"
           "leak:libgobject-2.0\n"
           "leak:libsecret-1\n"
           "leak:libdbus-1\n"
           "leak:libfontconfig\n"
           "leak:libQt6Network\n";
}
