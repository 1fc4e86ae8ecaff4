// SPDX-License-Identifier: MIT
// mkrast: writes a generated RAST.DAT (see tools/gen.h).
//   mkrast [--seed N] [--variant NAME] OUT
//   mkrast --fixtures SRCDIR   rewrites demo/RAST.DAT and the fuzz seed corpus
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "datafile/format.h"
#include "datafile/safe_file.h"
#include "tools/gen.h"

namespace {

// Returns the exit status 2 for main to pass on. The names come from variant_names(), so the list
// follows the generator.
int usage()
{
    std::fputs("usage: mkrast [--seed N] [--variant NAME] OUT\n"
               "       mkrast --fixtures SRCDIR\n"
               "variants:",
               stderr);
    for (auto v : rastgen::variant_names())
        std::fprintf(stderr, " %.*s", static_cast<int>(v.size()), v.data());
    std::fputs("\n", stderr);
    return 2;
}

// The whole image is made in memory first, so an unknown variant name leaves the path untouched.
// Either failure is reported here, and callers only turn false into exit status 1.
bool write(const std::string& path, std::string_view variant, uint64_t seed)
{
    const auto bytes = rastgen::variant(variant, seed);
    if (!bytes) {
        std::fprintf(stderr, "mkrast: no variant %.*s\n", static_cast<int>(variant.size()), variant.data());
        return false;
    }
    // The result is set only on failure and then holds the reason.
    if (const auto why = safeio::save_atomically(path.c_str(), *bytes)) {
        std::fprintf(stderr, "mkrast: cannot write %s: %s\n", path.c_str(), why->c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    uint64_t seed = 1;
    std::string_view variant = "sound";
    const char* out = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--seed" && i + 1 < argc) {
            char* end = nullptr;
            // Base 0 lets the prefix choose: 16, 0x10 and 020 are the same seed. The test of end
            // turns away trailing characters, as in "12x".
            seed = std::strtoull(argv[++i], &end, 0);
            if (*end != '\0')
                return usage();
        } else if (a == "--variant" && i + 1 < argc) {
            variant = argv[++i];
        } else if (a == "--fixtures" && i + 1 < argc) {
            // Acts at once, without looking at later arguments, and stops at the first file that
            // fails; those written before it stay.
            const std::string src = argv[++i];
            for (const auto& f : rastgen::fixtures())
                if (!write(src + "/" + f.path, f.variant, f.seed))
                    return 1;
            return 0;
        } else if (!a.starts_with("-") && out == nullptr) {
            // A second plain argument, or an option lacking its value, falls through to usage().
            out = argv[i];
        } else {
            return usage();
        }
    }
    if (out == nullptr)
        return usage();
    return write(out, variant, seed) ? 0 : 1;
}
