#pragma once
// The clock factor a device suite runs at unless the environment sets one: the suites
// that drive the reference device from the test's own thread run it fast; under the
// thread sanitizer, which slows every thread several times over, less fast, so that
// what they measure on the clock keeps its margin in real time.
namespace testenv {

#if defined(__SANITIZE_THREAD__)
inline constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kThreadSanitizer = true;
#else
inline constexpr bool kThreadSanitizer = false;
#endif
#else
inline constexpr bool kThreadSanitizer = false;
#endif

// `fast` normally, 3 under the thread sanitizer.
inline const char* SuiteFactor(const char* fast) { return kThreadSanitizer ? "3" : fast; }

}  // namespace testenv
