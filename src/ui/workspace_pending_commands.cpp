#include "ui/base/command_ids.h"
#include "ui/pending_commands.h"

#include <algorithm>
#include <iterator>

// Commands whose work comes with later parts of the program. Their items stay grey until the
// part that does the work gives the handler its body and takes the id off this list.
namespace {

constexpr int kPendingCommands[] = {CM_RACE_ITEM_40111,
                                    CM_RACE_ITEM_40133,
                                    CM_QUORAVEL_RESULTS_UPLOAD_NEW};

static_assert(std::is_sorted(std::begin(kPendingCommands), std::end(kPendingCommands)));

}  // namespace

bool isPendingCommand(int id) {
    return std::binary_search(std::begin(kPendingCommands), std::end(kPendingCommands), id);
}
