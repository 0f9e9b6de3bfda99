// Defaults of the sanitizers for every test executable, whatever the
// environment says (the environment still adds to them).

#if defined(__SANITIZE_ADDRESS__)
// The leak check follows dynamic TLS (that of libraries loaded at run time)
// through its record of __tls_get_addr calls; for the Firebird client's
// threads that record holds nonsense ranges, and the check crashes ("Tracer
// caught signal 11") whenever such a thread is still alive at exit. Not
// following dynamic TLS only loses roots inside those libraries, whose own
// caches are suppressed in tests/lsan.supp anyway.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
#endif
