// Linked into the resource tools of the sanitizer build, which run during the
// build: their leak checker skips what the unit tests' checker skips, the
// caches the font and PDF libraries keep until the process ends.
extern "C" const char* __lsan_default_options() { return "suppressions=" MELVANE_LEAK_SUPPRESSIONS; }
