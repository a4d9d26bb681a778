#pragma once
// The race statistics sent at race close to the statistics account on the Pellmark service:
// the race's name and date, the timing company, the counts of participants, finishers and
// races, the online systems and the timing devices used. Nothing is sent unless the
// statistics account ("statistics login" and "statistics password" of the install-time key
// file, empty by default) is configured, the machine has a network connection, the setting
// "Send race statistics" is not 0, and the race date lies from three days before to seven
// days after the closing day.

#include "online/clients/service_client.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

struct RaceStatisticsFacts {
    std::string raceName;  // RACE NAME
    std::string raceFolder;
    std::string raceDate;  // RACE DATE as given
    int dateFormat = 1;    // DATE FORMAT
    std::string timingCompany;
    std::string installationId;
    std::string version;  // the version number
    int participantCount = 0;
    int finisherCount = 0;
    int numberOfRaces = 0;
    std::string registrationSystem;  // empty: null
    std::string resultsSystem;       // empty: null
    std::vector<std::string> chipSystems;
};

// The race date read with the date format (a two-digit year below or at currentYear's last
// two digits is 20xx, above 19xx); nullopt when three fields cannot be read or they name no
// real day.
std::optional<std::chrono::year_month_day> raceStatisticsDate(const std::string& text, int dateFormat,
                                                              int currentYear);
// True when the race lies from three days before to seven days after today.
bool inStatisticsWindow(std::chrono::year_month_day race, std::chrono::year_month_day today);
// The compact JSON document, members in name order.
std::string raceStatisticsDocument(const RaceStatisticsFacts& facts, std::chrono::year_month_day date);

enum class RaceStatisticsOutcome {
    NotConfigured,
    NoNetwork,
    TurnedOff,
    NoDate,
    OutsideWindow,
    SignInFailed,
    Failed,
    Sent
};
// Signs in to the statistics account and posts the document to "v1/results-report".
RaceStatisticsOutcome sendRaceStatistics(const RaceStatisticsFacts& facts, std::chrono::year_month_day today,
                                         const ServiceSettings& settings);

// The open race's facts; chipSystems are given by the caller (the device rows in use).
RaceStatisticsFacts collectRaceStatistics(std::vector<std::string> chipSystems);
// At race close: collects and sends for today with the Pellmark service's settings, when the
// machine has a network connection (one log line when not).
RaceStatisticsOutcome reportRaceStatisticsAtClose(std::vector<std::string> chipSystems);
