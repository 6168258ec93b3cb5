// Whether the tests run under AddressSanitizer, which reserves far more
// address space than any limit that a test could set and ends the process on
// an allocation it cannot make: the tests that need either skip there.
#ifndef TAMRIK_TESTS_SANITIZED_HPP
#define TAMRIK_TESTS_SANITIZED_HPP

#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool address_sanitized = true;
#else
constexpr bool address_sanitized = false;
#endif
#else
constexpr bool address_sanitized = false;
#endif

#endif
