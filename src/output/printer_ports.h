#pragma once
// Listing output for a printer port (DESTINATION LPT1, LPT2 or PRN). The port maps to the
// setting "Printer port LPT1" (LPT2, PRN): a value beginning with '/' is a device file, which
// receives the output's bytes; any other value names a CUPS queue, which receives the file raw
// through `lp`, started from an argument list. With no setting the output stays in its file.

#include <string>

enum class PrinterPortStatus {
    Ok,
    NotSetUp,  // no setting for the port: the output stays in its file
    Failed,    // the device or the queue refused it; the detail says why
};

// The setting's value for the port (LPT1, LPT2 or PRN, any case); empty when none is set.
std::string printerPortTarget(const std::string& port);

// Sends the file to what the port's setting names.
[[nodiscard]] PrinterPortStatus sendToPrinterPort(const std::string& port, const std::string& file,
                                                  std::string& detail);
