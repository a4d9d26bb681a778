#include "ui/client/client_listing_outputs.h"

#include "core/message_boxes.h"
#include "listing/prt_ctl.h"
#include "core/outside_programs.h"
#include "ui/listing/listing_output.h"
#include "ui/output/listing_print_layout.h"
#include "ui/output/print_jobs.h"

#include <filesystem>

bool ClientListingOutputs::preview(const std::string& file, const PrtCtl& record) {
    PrintPreviewFile(file, printLayoutOf(record));
    return true;
}

bool ClientListingOutputs::toEditor(const std::string& file) {
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        infoBox("File not found: %s", file.c_str());
        return false;
    }
    openInEditor(file);
    return true;
}

bool ClientListingOutputs::toBrowser(const std::string& file) {
    openInBrowser(file);
    return true;
}

bool ClientListingOutputs::toCom(const std::string& file, int comPort) {
    sendFileToCom(file, comPort);
    return true;
}

bool ClientListingOutputs::print(const std::string& file, const PrtCtl& record) {
    return PrintFile(file, printLayoutOf(record));
}

void ClientListingOutputs::printLabel(const std::string& text, const PrtCtl& record) {
    (void)PrintLabel(text, record.fontName, record.fontSize, record.orientation != 0);
}
