// The trigger database's schema as the tests expect to find it: the CREATE statements
// word for word as SQLite keeps them in sqlite_master.sql, in the file's order.
#pragma once

#include <string>
#include <vector>

namespace velcast_test {

inline constexpr char kTriggersTableSql[] =
    "CREATE TABLE triggers ( PK INTEGER PRIMARY KEY, toPID numeric, conditionFormula TEXT, actionFormula TEXT,  "
    "interval NUMERIC , enabled NUMERIC, lastRun TEXT, startRunningOn TEXT, stopRunningOn TEXT )";
inline constexpr char kLogTableSql[] =
    "CREATE TABLE log ( PK INTEGER PRIMARY KEY, triggerID NUMERIC, timestamp TEXT, message TEXT )";
inline constexpr char kStatusTableSql[] = "CREATE TABLE status ( PK INTEGER PRIMARY KEY, PID NUMERIC, info TEXT )";

// The three statements in order.
inline const std::vector<std::string> kTriggerSchema = {kTriggersTableSql, kLogTableSql, kStatusTableSql};

}  // namespace velcast_test
