#pragma once
// The board's non-volatile files (NVRAM, Ethernet address, boot ROM) under
// the data root's "nvram/" folder (volumeDataRoot(), vxworks/ioLib.h). Each is
// read whole and replaced whole through a temporary file
// (vxworks/ReplaceTemporary.h), so a failed or interrupted write keeps the old one.
#include <filesystem>
#include <string>

// The host path of a board file.
std::filesystem::path boardFilePath(const char* name);
// Whole content; a missing file reads as empty. false when it cannot be read.
bool boardFileRead(const std::filesystem::path& path, std::string* content);
// Replaces the file (creating the folder); false on any failure.
bool boardFileWrite(const std::filesystem::path& path, const std::string& content);
// Removes the temporary files that writes cut short by a crash left behind:
// by their names, in the board's own folder, which no user reaches.
void boardFilesRemoveStaleTemporaries();
