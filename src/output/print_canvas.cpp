/*
 * Scales a by b / c, forming the product in 64 bits so that it cannot overflow.
 */
#include "output/print_canvas.h"

#include <cstdint>
#include <cstdlib>

int mulDiv(int a, int b, int c) {
    if (c == 0) return 0;
    int64_t product = int64_t{a} * b;
    int64_t quotient = (2 * std::llabs(product) + std::llabs(c)) / (2 * std::llabs(c));
    return static_cast<int>(((product < 0) != (c < 0)) ? -quotient : quotient);
}
