#pragma once
// Which board the simulated sensor is built on: the current PowerPC 405 board
// (R8 and Kestrel sensors) or the oldest PowerPC 860 board (R7 sensors). The
// boards differ in where their boot ROM flash lies and how large it is
// (board/bootRom.h). A setting of the data root, like its imager head: the
// file "board" holding "ppc405" or "ppc860"; a data root without it is the
// PowerPC 405 board.
#include <string>

enum class BoardModel { Ppc405, Ppc860 };

constexpr const char* kBoardSettingFile = "board";

// The board of the current data root (volumeDataRoot()), read from its setting
// at each call, so that it follows the data root. A word no board answers to
// reads as the PowerPC 405 board; boardModelSettingValid() tells.
BoardModel boardModel();
bool boardModelSettingValid();
// The setting's word for a board: "ppc405" or "ppc860".
const char* boardModelName(BoardModel model);
