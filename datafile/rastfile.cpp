#include "datafile/rastfile.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "datafile/safe_file.h"

void rastin()
{
    std::vector<uint8_t> file;
    if (!load_file("RAST.DAT", file)) {
        std::fputs("FILE RAST.DAT NOT FOUND BE SURE PROGRAM IS GAMEDAT DIRECTORY ", stderr);
        std::exit(255);
    }
    decode(file);
}

void rastout()
{
    const std::vector<uint8_t> file = encode();
    if (const auto why = save_atomically("RAST.DAT", file)) {
        std::fprintf(stderr, "rastedit: cannot save RAST.DAT: %s\n", why->c_str());
        std::exit(1);
    }
}
