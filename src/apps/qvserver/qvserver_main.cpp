#include "apps/qvserver/server_wiring.h"
#include "ui/server_app.h"

int main(int argc, char** argv) {
    wireServerProgram();
    return runServerProgram(argc, argv, serverProgramHosts());
}
