#pragma once

// Qt hands work and results between threads (queued calls, QThread::wait)
// through its own futexes, which ThreadSanitizer cannot see unless Qt itself
// is built with it. A release before such a hand-over and the matching
// acquire after it tell ThreadSanitizer what Qt guarantees; in any other
// build they are empty.

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace vz::handover {

// Everything this thread wrote so far is seen by whoever acquires `token`.
inline void release(const void* token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(token));
#else
    static_cast<void>(token);
#endif
}

inline void acquire(const void* token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(token));
#else
    static_cast<void>(token);
#endif
}

} // namespace vz::handover
