#pragma once
// Whether this suite is built with AddressSanitizer: such a build is not the one a package is
// made from (it is barely optimised, and the sanitizer's runtime brings its own C library calls).

namespace kt7::test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitizerBuild = true;
#else
inline constexpr bool kSanitizerBuild = false;
#endif
#else
inline constexpr bool kSanitizerBuild = false;
#endif

}  // namespace kt7::test
