#pragma once
// Where the workstation sends the output of a listing the server ran for it: the printer (or
// the "Print to file" PDF), the print preview, the external editor, the browser and a COM
// port's device row, with the print control that came back with the run. Text messages go to
// the server ("sendSMS"); no results pages, mail or uploads: those are the server's.

#include "client/core/workstation_outputs.h"

class ClientListingOutputs : public WorkstationListingOutputs {
public:
    using WorkstationListingOutputs::WorkstationListingOutputs;
    bool preview(const std::string& file, const PrtCtl& record) override;
    bool toEditor(const std::string& file) override;
    bool toBrowser(const std::string& file) override;
    bool toCom(const std::string& file, int comPort) override;
    bool print(const std::string& file, const PrtCtl& record) override;
    void printLabel(const std::string& text, const PrtCtl& record) override;
};
