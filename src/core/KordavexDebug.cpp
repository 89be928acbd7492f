/*
 * The two-argument Write discards its input; the short form forwards it under type "Common".
 */
#include "KordavexDebug.h"

void TKordavexDebug::Write(const std::string&, const std::string&) {}

void TKordavexDebug::Write(const std::string& S) {
    Write("Common", S);
}
