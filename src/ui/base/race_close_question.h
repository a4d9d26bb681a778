#pragma once
// "Okay to close this race?", asked before the person's key or command closes the open race
// (QVServer) or the connection to the server's race (QVClient). UI thread.

// True when the person answered OK. While device rows read, Cancel is the default, so a key
// pressed by habit (Enter) does not stop them.
bool okayToCloseRace();
