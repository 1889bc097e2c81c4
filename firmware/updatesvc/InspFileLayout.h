#pragma once
// The stored inspections on the flash volume, in the two layouts the
// converter moves between: one container per inspection (format "INS",
// "/Tffs0/InspRoot/Insp0nnn.ins"), or a script and a reference image per
// inspection (format "INP"), as root files "/Tffs0/InspRoot/Inspect.nnn" and
// "RefImage.nnn" or, for inspections 1 to 12, in location folders
// "/Tffs0/InspRoot/InspLoc.nnn/". nnn is the inspection number with three
// digits.
#include <cstdint>
#include <string>

namespace lmsx {
class InspectionContainer;
}

namespace lmsx::inspstore {

constexpr const char* INSP_ROOT = "/Tffs0/InspRoot/";
// The older layout holds at most this many inspections, the first
// LAST_LOCATION of them possibly in location folders.
constexpr int MAX_INP_INSPECTIONS = 150;
constexpr int LAST_LOCATION = 12;
// A container's blocks of the script and of the reference image.
constexpr const char* SCRIPT_BLOCK = "Inspect.tcl";
constexpr const char* IMAGE_BLOCK = "RefImage1.bmp";

std::string containerPath(int number);
std::string rootScriptPath(int number);
std::string rootImagePath(int number);
std::string locationPath(int number);
std::string locationScriptPath(int number);
std::string locationImagePath(int number);

// The number of a container's file name: "INSP0", a decimal number and ".INS"
// in any case; -1 for any other name.
int containerNumber(const char* fileName);

// The name with everything from the first "." followed by `marker` (in any
// case) replaced by `suffix`; unchanged when there is no such dot.
std::string replaceSuffix(const std::string& name, const char* marker, const char* suffix);

// Reads a whole file of at most maxBytes bytes; false when it cannot be
// opened or read whole, or is larger.
bool readWholeFile(const std::string& name, std::string& bytes, int32_t maxBytes);
// Writes the file through a temporary file, then reads it back; true only when
// it holds exactly these bytes.
bool writeFileVerified(const std::string& name, const std::string& bytes);
bool fileExists(const std::string& name);
// A container's whole block as ReadDataBlock delivers it; false when it is
// missing or cannot be read whole.
bool readContainerBlock(InspectionContainer& container, const char* block, std::string& bytes);

}  // namespace lmsx::inspstore
