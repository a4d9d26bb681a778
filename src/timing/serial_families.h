#pragma once
// The longer steps of the serial families (serial_families.cpp), used by their family
// objects (device_families.cpp).

class SerialIO;

// The Winning Time boxes A1 and A2 are polled; those that answer are the row's boxes (box A1
// when none does), then every box is asked to resend.
void probeWinningTimeBoxes(SerialIO& row);
// The NK 2000 XC is asked for its transfer, shown in the wait dialog until it ends.
void startNk2000(SerialIO& row);
// Stores the records the Summit library has collected.
void pollSummit(SerialIO& row);
