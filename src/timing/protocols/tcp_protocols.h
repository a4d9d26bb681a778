#pragma once
// The protocols TCP connections speak, one file per device family, each run by its family's
// runConnection (device_family.h) over the connection's own receiving and hand-off: the
// connection itself (TCPThread) knows no protocol.
//
// jchip_protocol.cpp, race_result_protocol.cpp, chronotrack_protocol.cpp, mylaps_protocol.cpp,
// simple_protocols.cpp (Active Timing, the RFID controller, Macsha, BlueBox and the rest).

class TCPThread;

void runJChipConnection(TCPThread& connection);
void runRaceResultConnection(TCPThread& connection);
void runChronoTrackConnection(TCPThread& connection);
void runMyLapsConnection(TCPThread& connection);
void runActiveTimingConnection(TCPThread& connection);
// The starts before a plain stream of lines; false when the connection is to end.
bool startRfidConnection(TCPThread& connection);
bool startMacshaConnection(TCPThread& connection);
bool startBlueBoxConnection(TCPThread& connection);
// Hands over every block; with dropsConnected (the RFID controller) a block's leading
// "Connected" is no read.
void runGenericConnection(TCPThread& connection, bool dropsConnected = false);
