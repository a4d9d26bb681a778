/*
 * Builds both input sets at compile time from the header's patterns.
 */
#include "core/char_sets.h"

constexpr CharSet digitCharSet{digitCharPattern};
constexpr CharSet alphaCharSet{alphaCharPattern};
