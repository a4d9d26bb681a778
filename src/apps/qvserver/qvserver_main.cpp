#include "ui/server_app.h"

int main(int argc, char** argv) { return runServerProgram(argc, argv); }
