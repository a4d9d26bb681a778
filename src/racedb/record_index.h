#pragma once
// Indexes of live records: the record index of data entry and the bib index. Record 0 (the
// bandit record) is never in an index.

#include <vector>

struct SearchArea;

// The live records from record 1, in record order, sorted by the area's key with blank keys
// last unless the "Use record number in Enter-Edit" setting is on; n_competitors is counted
// again (every live record, the bandit record's too). Takes the state's read lock.
std::vector<int> buildRecordIndex(SearchArea* area);

// Sorts n record numbers by the area's key, blank keys last, descending when the area says
// so. Takes the state's read lock.
void sortRecordIndex(int* index, int n, SearchArea* area);

// Rebuilds bibIndex and bibCount: live records from 1 whose key in the first search area is
// not blank, by that key (records with equal keys in record order). Takes the write lock.
void buildBibIndex();

// Live records, record 0 included, whose key in the first search area is not blank. Takes
// the read lock.
int countKeyedRecords();
