// Whether the program is built with AddressSanitizer: GCC says so with __SANITIZE_ADDRESS__,
// clang with __has_feature.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VORLEX_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORLEX_TEST_ASAN 1
#endif
#endif
#ifndef VORLEX_TEST_ASAN
#define VORLEX_TEST_ASAN 0
#endif
