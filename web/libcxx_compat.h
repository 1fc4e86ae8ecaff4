// SPDX-License-Identifier: MIT
#pragma once
// Force-included in the page's build: the libc++ of Debian's Emscripten
// (LLVM 14's) lacks std::ranges::equal, which the tree's code uses. With a
// libc++ that has it, this adds nothing.
#include <algorithm>
#include <iterator>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 15000
namespace std::ranges {
inline constexpr auto equal = [](auto&& a, auto&& b) {
    return std::equal(std::begin(a), std::end(a), std::begin(b), std::end(b));
};
}  // namespace std::ranges
#endif
