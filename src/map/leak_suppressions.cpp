// Cairo looks fonts up through fontconfig and keeps what it found, and
// fontconfig its parsed configuration, for the life of the process; neither is
// freed at exit, and LeakSanitizer reports them. Only allocations made inside
// fontconfig are ignored, so a leak of ours still shows. Compiled in only
// under AddressSanitizer, where this hook supplies the default suppressions.
#if defined(__SANITIZE_ADDRESS__)
#define QUORVANE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVANE_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef QUORVANE_ADDRESS_SANITIZER
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
// Without the table of suppressions used that would otherwise end every run.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
