// SPDX-License-Identifier: MIT
#pragma once
// rastdat's exit statuses, named once: diff, check, apply and merge answer
// "the same" or "they differ"; every command answers trouble the same way.
namespace rastdat {

inline constexpr int status_same = 0;     // also: done
inline constexpr int status_differ = 1;   // diff: they differ; check: a save would change it; apply, merge: conflicts
inline constexpr int status_trouble = 2;  // bad input, a file that cannot be read or written

}  // namespace rastdat
