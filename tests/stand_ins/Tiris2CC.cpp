// Stand-in of the transponder-code converter for the tests: the input, read as a hexadecimal
// number, is written in decimal ("0" when it is none).

#include <cstdio>
#include <cstdlib>

extern "C" void Int2CC(const char* input, char* output) {
    unsigned long long value = std::strtoull(input ? input : "", nullptr, 16);
    std::snprintf(output, 24, "%llu", value);
}
