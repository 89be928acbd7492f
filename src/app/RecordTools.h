#pragma once
// The offline tools on ".rec" recordings: --rec-info FILE and --export FILE --to FILE.edf|.csv.
// They need no user data folder and no running model. Messages go to the given streams.
#include <ostream>
#include <string>

// Returns the exit code (0, or 1 after a message on AErr).
int RunRecordInfo(const std::string& AFile, std::ostream& AOut, std::ostream& AErr);
int RunRecordExport(const std::string& AFile, const std::string& ATo, std::ostream& AOut, std::ostream& AErr);
