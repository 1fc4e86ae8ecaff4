// SPDX-License-Identifier: MIT
#pragma once
// A file's bytes as consecutive pieces (the data file's records, then what
// follows its trailer), so that no caller joins them into one more copy;
// and their comparison. No system calls.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace safeio {

using pieces = std::vector<std::span<const uint8_t>>;

std::size_t size_of(const pieces& p);
bool equal(const pieces& a, const pieces& b);
// The offset of the first byte in which `a` and `b` differ (the shorter
// one's size when it is the start of the other); nullopt when equal.
std::optional<std::size_t> first_difference(const pieces& a, const pieces& b);

}  // namespace safeio
