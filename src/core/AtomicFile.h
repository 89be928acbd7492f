#pragma once
// Replacing a file's content so that a crash, a full disk or a failed write never leaves it
// truncated: the new text goes to a temporary file beside it, reaches the disk, and only then
// takes the old file's place.
#include <filesystem>
#include <functional>
#include <string>

// Writes AText as AFile's content. A symbolic link is followed (it stays a link); an existing
// file keeps its mode, without group and other bits when ANewMode has none (private files); a
// new one gets ANewMode. False with the reason in AError ("it is a folder", "not a regular
// file", "the file is read-only", or the system's text); the old file is then untouched.
bool WriteFileAtomically(const std::filesystem::path& AFile, const std::string& AText, unsigned ANewMode,
                         std::string& AError);

// Called between the synced temporary file and the rename (tests stop the writer there).
void SetAtomicWriteBeforeRenameHook(std::function<void(const std::filesystem::path&)> AHook);
// Whether writes force their data to the disk (default true; fuzz targets turn it off).
void SetAtomicWriteSync(bool ASync);
