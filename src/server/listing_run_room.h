#pragma once
// The room a workstation's listing run writes in: taken from the workstations' room on disk
// (upload_space.h) as the run writes, so that what its runs write counts against the same
// total and the same reserve as its uploads. When the run ends, the files it wrote whole
// count from then on and the room it took is given back.

#include "listing/listing_host.h"
#include "server/upload_space.h"

#include <set>
#include <string>
#include <vector>

class ListingRunRoom : public OutputRoom {
public:
    // folder: the race folder; total: the setting "Server upload total".
    ListingRunRoom(UploadSpace& space, std::string folder, int64_t total);
    ~ListingRunRoom() override;
    ListingRunRoom(const ListingRunRoom&) = delete;
    ListingRunRoom& operator=(const ListingRunRoom&) = delete;

    // Why a run cannot begin: no room is left for it.
    std::optional<std::string> full();

    std::optional<std::string> take(int64_t bytes) override;
    void replacing(const std::string& path) override { replaced_.insert(path); }
    void written(const std::string& path) override { written_.push_back(path); }

private:
    UploadSpace& space_;
    const std::string folder_;
    const int64_t total_;
    int64_t taken_ = 0;
    std::set<std::string> replaced_;
    std::vector<std::string> written_;
};
