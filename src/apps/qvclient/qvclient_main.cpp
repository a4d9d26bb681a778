/*
 * Passes the process's arguments to runClientProgram and returns its exit code.
 */
#include "apps/qvclient/client_app.h"

int main(int argc, char** argv) { return runClientProgram(argc, argv); }
