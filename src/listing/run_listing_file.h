#pragma once
// RunListingFile: a local run of one listing file from start to end (the Listing window, the
// start-up listing, auto runs). It loads the file, has it interpreted and listed, and routes
// the finished output: a copy to an OUTPUT TO file or a batch destination, a host:port
// destination, or the output back ends that the window program installs (preview, editor,
// browser, COM port, PDF, printer).

#include "listing/listing_runner.h"

#include <functional>
#include <memory>
#include <string>

class RecordEngine;

// Output back ends of local runs; the window program installs them. Without one the output
// stays in its file.
struct ListingOutputHooks {
    std::function<void(const std::string& file, const PrtCtl&)> preview;
    std::function<void(const std::string& file)> toEditor;
    std::function<void(const std::string& file)> toBrowser;
    std::function<void(const std::string& file, int comPort)> toCom;
    // Takes over the connected TCP destination and sends the file over it.
    std::function<void(const std::string& file, std::unique_ptr<platform::TcpSocket> destination)> toTcp;
    std::function<void(const std::string& file, const PrtCtl&)> toPdf;
    std::function<void(const std::string& file, const PrtCtl&)> print;
};
ListingOutputHooks& listingOutputHooks();

class RunListingFile : public ListingRunner {
public:
    // record: the caller's print control (the runner takes it over), or null for a new one.
    RunListingFile(ListingHost* host, RecordEngine* database, std::unique_ptr<PrtCtl> record, std::string listingFileName,
                   bool preview, bool toEditor, bool toBrowser);

    void RunFile();
    int ListingRecord(LineListPtr lines, const std::string& name) { return listRecordLines(std::move(lines), name); }

private:
    std::string listingFileName_;
};

// Runs a listing file of the open race's folder with the race's main database, as the
// start-up option and the auto runs do. False when no race is open.
bool runListingForOpenRace(const std::string& listingFileName);
