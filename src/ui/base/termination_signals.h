#pragma once
// SIGTERM, SIGINT and SIGHUP (the end of the desktop session) ask the program to close the
// way Exit does. The handler only notes the request; the UI thread polls it on its timer.

void installTerminationSignals();
bool terminationRequested();
