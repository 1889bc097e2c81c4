// Converter texts and unit labels of the result items.
#include "tools/output/CommToolDataHelpers.h"

#include "tools/output/CommToolBuffer.h"
#include "tools/output/CommToolDataFormat.h"

namespace lmsx {

void addConverterText(CommToolBuffer* buffer, const RwcConverter& converter, float value)
{
    char text[RwcConverter::BUFF_SIZE];
    converter.format(value, true, text);
    buffer->add_string(text);
}

void addLabelWithConverterUnit(CommToolBuffer* buffer, const CommToolDataFormat* format,
                               const char* label, const RwcConverter& converter)
{
    // With labels off nothing is added, not even the equals sign.
    if (!format->get_labels_enabled_flag()) {
        return;
    }
    // " (" + the short name + ")": unit names are short, the room generous.
    char unit[RwcConverter::BUFF_SIZE];
    CommToolData::getFormattedUnitsOutput(converter.getUnit()->getAbbreviation(), unit);
    // The three appends together read, for the label Distance and the unit mm, "Distance (mm) = ".
    buffer->add_string(label);
    buffer->add_string(unit);
    buffer->add_string(" = ");
}

void addDistanceField(CommToolBuffer* buffer, const CommToolDataFormat* format, const char* label,
                      float pixels, const RwcConverter& converter, bool valid)
{
    addLabelWithConverterUnit(buffer, format, label, converter);
    // An invalid distance keeps its label but gets no number; with labels off it adds nothing at
    // all.
    if (valid) {
        // The conversion must come first, because addConverterText only formats and expects a
        // value already in the converter's unit.
        addConverterText(buffer, converter, converter.distanceToRwc(pixels));
    }
}

}  // namespace lmsx
