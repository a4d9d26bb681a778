#pragma once
// The results stores' view of the race database, over the shared database state. A key is
// handed out as a copy made under the state's read lock (valid on the calling thread until
// a few more keys have been asked for), so that growth of the key stores never leaves a
// view pointing at freed memory.

#include "racedb/results_database_interface.h"

class EngineResultsView : public ResultsDatabaseView {
public:
    int recordCount() const override;
    bool isRecordInUse(int record) const override;
    void zeroRecordsNotInUse(int* records, int n) const override;
    int bibLength() const override;
    std::string bibKey(int record) const override;
    int fieldSearchLength(int field) const override;
    std::string fieldSearchKey(int field, int record) const override;
};
