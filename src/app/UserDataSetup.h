#pragma once
// The per-user part of an installation: the user data folder, made on the first start.
#include <string>

// Creates AFolder (with its parents) and offers the shipped example macros in its Macros folder
// (files already there are kept). False when the folder could not be made; a failed copy of an
// example is not fatal.
bool CreateUserDataFolder(const std::string& AFolder);
