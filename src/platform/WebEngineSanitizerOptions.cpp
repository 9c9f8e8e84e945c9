// Under the sanitizers (a DUNMERE_SANITIZE build), for the executables that load the browser engine
// only (dunmere_loads_web_engine): the engine inside QtWebEngine frees some objects with a size
// other than the one they were made with, which its own allocator allows. Everywhere else a
// mismatched delete is reported, as it must be: the compiler's warning covers only deletes through
// a polymorphic base.
extern "C" const char* __asan_default_options();

extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
