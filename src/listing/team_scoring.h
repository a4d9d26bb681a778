#pragma once
// Team scoring of a listing run: the listing's sorted runners become team results, and the
// team report is the listing's output. One operation per scoring kind:
//   team_score_place, team_score_place_ties   place points (team_place_scoring.cpp)
//   team_score_time                           place sums, times, averages (team_time_scoring.cpp)
//   team_score_field                          sums of a points field (team_field_scoring.cpp)
//   team_score_relay                          relay legs (relay_teams.cpp)
// The selection of teams they share is in team_selection.h, the report layouts in
// team_reports.h. team_places gives each runner of a TEAM PLACE block its team place
// (team_places.cpp); scoreTeams and the team steps of a listing run are in team_steps.cpp.
// Everything here is deterministic and runs on the listing's thread.

#include <cstdio>
#include <string>
#include <vector>

struct ListingDef;
struct ListingField;
struct PrtCtl;
struct ListingResults;
struct TeamScoreSpec;
struct FieldDef;
class ListingHost;
class RunOutputFiles;
class RecordEngine;

// The team kinds of a listing (its TEAM SCORE ... statement).
enum TeamKind {
    kTeamPlacePoints = 0,  // TEAM SCORE CC, the default
    kTeamPlaceSum = 1,     // TEAM SCORE PLACE
    kTeamTime = 2,         // TEAM SCORE TIME
    kTeamField = 3,        // TEAM SCORE FIELD
    kTeamAverage = 4,      // TEAM SCORE AVERAGE
    kTeamRelay = 5,        // TEAM RELAY
    kTeamLapsToRounds = 6  // TEAM LAPS TO ROUNDS (not scored here)
};

// What one scoring call works on.
struct TeamRun {
    // The listed records in listing order; an operation may reduce the list in place.
    std::vector<int>& records;
    ListingDef& def;
    FILE* output;
    PrtCtl& prt;
    RecordEngine& db;
    ListingHost& host;
    ListingResults& results;
    // The files the run writes beside its output (the team score export).
    RunOutputFiles& files;
};

// The operation of the listing's team kind (nothing for TEAM LAPS TO ROUNDS).
void scoreTeams(TeamRun& run);

void team_score_place(TeamRun& run);
void team_score_place_ties(TeamRun& run);
void team_score_time(TeamRun& run);
void team_score_field(TeamRun& run);
void team_score_relay(TeamRun& run);

// Fills the block's team place, team score, team rank and (when it advances runners) the
// advancement mark of every list position. finishers: how many of the first positions hold
// runners with a finish; tieBreaker: the listing's TEAM TIE BREAKER (-1 head to head).
void team_places(const std::vector<int>& records, int finishers, TeamScoreSpec& block, int tieBreaker,
                 const FieldDef* dqField);

// The first column of the listing that has an event (the columns after the leading one), or
// null.
ListingField* teamEventColumn(const ListingDef& def);
