// clang's thread-safety annotations: which lock guards which data, which
// functions need a lock held or must not hold it, and the order locks are
// taken in. `make check-threads` builds with -Wthread-safety and treats what
// it finds as errors; other compilers see nothing.
#pragma once

#if defined(__clang__)
#define DIALTERM_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define DIALTERM_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(name) DIALTERM_THREAD_ANNOTATION(capability(name))
#define SCOPED_CAPABILITY DIALTERM_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(lock) DIALTERM_THREAD_ANNOTATION(guarded_by(lock))
#define ACQUIRED_BEFORE(...) DIALTERM_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define ACQUIRED_AFTER(...) DIALTERM_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define REQUIRES(...) DIALTERM_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) DIALTERM_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) DIALTERM_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) DIALTERM_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) DIALTERM_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define ASSERT_CAPABILITY(lock) DIALTERM_THREAD_ANNOTATION(assert_capability(lock))
// For the few places the analysis cannot follow: a lock's own implementation,
// and a lock held across calls (the CPU's disabled section).
#define NO_THREAD_SAFETY_ANALYSIS DIALTERM_THREAD_ANNOTATION(no_thread_safety_analysis)
