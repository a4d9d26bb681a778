#include "apps/part_check.h"
#include "apps/qvserver/server_wiring.h"
#include "ui/server_app.h"

int main(int argc, char** argv) {
    wireServerProgram();
    // A part the wiring left out would fail later, unseen: the program does not start.
    if (const int rc = startUpCheck("QVServer", missingProgramParts())) return rc;
    return runServerProgram(argc, argv, serverProgramHosts());
}
