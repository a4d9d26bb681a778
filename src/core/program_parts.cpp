/*
 * Keeps the installed program parts and probes the converter library before handing the loading
 * over to them.
 */
#include "core/program_parts.h"

#include "core/app_globals.h"
#include "core/message_boxes.h"
#include "platform/dynamic_library.h"

Installed<ProgramParts>& programPartsSlot() {
    // Built on the first call, so static initialisation order does not matter.
    static Installed<ProgramParts> slot;
    return slot;
}

void loadChipConverterAtSetUp() {
    platform::DynamicLibrary converter;
    if (!converter.open(homePath, "Tiris2CC.DLL")) return;
    if (!converter.symbol("Int2CC")) infoBox("Problem finding Int2CC()");
    else programParts().loadChipConverter();
}
