// SPDX-License-Identifier: MIT
// The yardstick of a rastdat command: a C++ program that only reads the
// data file and ends, linked as rastdat is (the C++ runtime linked in).
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv)
{
    std::ifstream in(argc > 1 ? argv[1] : "RAST.DAT", std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return in.bad() || bytes.empty() ? 2 : 0;
}
