#pragma once
// The toolkit's own messages (a settings file of its own it could not write, a picture it
// could not read) never come up in a box of the toolkit's, which only a person can answer and
// which would hold an exit that nobody watches. Each one is written to the event log and to
// Debug.txt (while "Debug" is on) as it comes; the errors and warnings among them are shown
// once the window thread is idle, through the program's own boxes, which a program told to
// stop does not show.

// Makes the toolkit's messages of the process go this way; the programs call it at start.
void installToolkitMessages();
