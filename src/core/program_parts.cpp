#include "core/program_parts.h"

Installed<ProgramParts>& programPartsSlot() {
    static Installed<ProgramParts> slot;
    return slot;
}
