#pragma once
// Reading and writing whole files safely, whatever their content: a read
// that cannot block on a FIFO or a device, and a replace that leaves either
// the old or the new bytes whatever fails.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Reads a regular file whole. False when it cannot be opened, is not a
// regular file (a directory, a FIFO, a device) or a read fails.
bool load_file(const char* path, std::vector<uint8_t>& out);

// Replaces the file at `path` (the file a symlink points to, when it is one)
// with `bytes`, so that it holds either the old or the new bytes whatever
// fails. nullopt on success, else the system's reason.
std::optional<std::string> save_atomically(const char* path, std::span<const uint8_t> bytes);
