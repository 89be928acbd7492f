#pragma once
// Opening files that outside input names (state files, macros, recordings, user files): only
// regular files are accepted, checked on the open descriptor without blocking, so that a FIFO
// or a device named by mistake or on purpose can neither hang the program nor feed it without
// end.
#include <cstddef>
#include <string>
#include <sys/types.h>

// Opens APath with AFlags (O_CLOEXEC is added) and AMode for a new file. Returns the descriptor
// (blocking mode) of a regular file, or -1 with AError set ("it is a folder", "not a regular
// file", or the system's text).
int OpenRegularFile(const std::string& APath, int AFlags, mode_t AMode, std::string& AError);

// True when APath does not exist or is a regular file (a link is followed); else AError says why.
bool IsRegularOrMissing(const std::string& APath, std::string& AError);

// The whole content of a regular file of at most AMaxBytes bytes into AText; false with AError
// ("not a regular file", "larger than N MB", the system's text) otherwise.
bool TryReadRegularFile(const std::string& APath, size_t AMaxBytes, std::string& AText, std::string& AError);
// The same, raising EKordavexError ("Cannot read file "APath": ...") on failure.
std::string ReadRegularFile(const std::string& APath, size_t AMaxBytes);
