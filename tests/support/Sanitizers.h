// Tells a test whether ThreadSanitizer instruments this build: its shadow memory and its slower
// threads are what a measure of memory or time would see, not ours.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define SUMSTONE_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SUMSTONE_UNDER_TSAN 1
#endif
#endif

// True where ThreadSanitizer runs: a test then checks what the threads do, not how much memory
// or time it takes them.
#ifdef SUMSTONE_UNDER_TSAN
inline constexpr bool UnderThreadSanitizer = true;
#else
inline constexpr bool UnderThreadSanitizer = false;
#endif
