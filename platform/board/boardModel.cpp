// The board setting of the data root.
#include "board/boardModel.h"

#include <fstream>
#include <optional>

#include "vxworks/ioLib.h"

namespace {

// The board the setting names; the PowerPC 405 board without a setting,
// nothing for a word no board answers to.
std::optional<BoardModel> boardFromSetting()
{
    std::ifstream file(volumeDataRoot() + "/" + kBoardSettingFile);
    if (!file) {
        return BoardModel::Ppc405;
    }
    std::string word;
    file >> word;
    for (BoardModel model : {BoardModel::Ppc405, BoardModel::Ppc860}) {
        if (word == boardModelName(model)) {
            return model;
        }
    }
    return std::nullopt;
}

}  // namespace

BoardModel boardModel()
{
    return boardFromSetting().value_or(BoardModel::Ppc405);
}

bool boardModelSettingValid()
{
    return boardFromSetting().has_value();
}

const char* boardModelName(BoardModel model)
{
    return model == BoardModel::Ppc860 ? "ppc860" : "ppc405";
}
