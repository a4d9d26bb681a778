#include "racedb/results_database_interface.h"

#include <atomic>

namespace {
std::atomic<ResultsDatabaseView*> installedView{nullptr};
}

ResultsDatabaseView* resultsDatabase() { return installedView.load(); }

void setResultsDatabase(ResultsDatabaseView* view) { installedView.store(view); }

int resultsRecordCount() {
    ResultsDatabaseView* view = installedView.load();
    return view ? view->recordCount() : 0;
}
