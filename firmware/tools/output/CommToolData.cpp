/*
 * Collects the results a tool is to report as an ordered list of directives and supplies the
 * pieces derived items use to render them as text or store them in PLC words. Directives are
 * appended while an item is set up and are later walked in that order, so the order of the add
 * calls is the order of the output fields. Text rendering goes label, value, delimiter, with the
 * format object deciding on labels and separators. The converter and the scratch point are shared
 * by the renderers of one item.
 */
#include "tools/output/CommToolData.h"

#include <cstdio>
#include <cstring>

#include "messaging/UnitManager.h"
#include "script/TestConditionRange.h"
#include "storage/LMSXFileIO.h"
#include "tools/output/CommToolBuffer.h"
#include "tools/output/CommToolDataFormat.h"
#include "vxworks/console.h"

namespace lmsx {

CommToolData::CommToolData() : m_fileIO(LMSXFileIO::Instance())
{
    // The item keeps its own converter, assigned once here; without a file IO instance it stays
    // default-constructed.
    if (m_fileIO != nullptr) {
        rwc = m_fileIO->GetRwcConverter();
    }
}

CommToolData::~CommToolData()
{
    // Only tool names own memory, allocated with new[] in AddDirectiveToolName; other entries hold
    // null, for which delete[] does nothing.
    for (TY_COMM_TOOL_TOOL_DATA& directive : m_directives) {
        delete[] directive.text;
        directive.text = nullptr;
    }
}

bool CommToolData::add2buffer(CommToolBuffer*, CommToolDataFormat*) { return false; }

void CommToolData::StorePlcData() {}

void CommToolData::AddDirective(TY_COMM_TOOL_TOOL_DATA_ID id, CommToolResultType type, int location, int count,
                                int length, const char* text)
{
    if (id == TR_NONE) {
        conPrintf("CommToolData:  Attempting to add invalid output directive \n");
        return;
    }
    // Names must branch off before the general push, which drops the text pointer and would leave
    // the directive without its name.
    if (id == TR_PARAM_TOOL_NAME) {
        AddDirectiveToolName(text, location, count, length);
        return;
    }
    // The element number a list result renders is the location number.
    m_directives.push_back(
        {.type = type, .id = id, .element = location, .location = location, .count = count, .length = length});
}

void CommToolData::AddDirectiveToolName(const char* name, int location, int count, int length)
{
    if (name == nullptr) {
        conPrintf("CommToolData - Error:  Null toolname string passed in \n");
        return;
    }
    // The extra byte lets memcpy bring the terminator along: a name of 5 characters copies 6
    // bytes.
    const size_t size = std::strlen(name) + 1;
    char* copy = new char[size];
    std::memcpy(copy, name, size);
    m_directives.push_back({.type = COMM_TOOL_TEXT, .id = TR_PARAM_TOOL_NAME, .text = copy, .location = location,
                            .count = count, .length = length});
}

void CommToolData::add_tool_data_eol()
{
    // Pushed directly because AddDirective refuses TR_NONE. Location and count stay 0, so
    // guardedPlcSkips passes over line ends.
    m_directives.push_back({.type = COMM_TOOL_EOL, .id = TR_NONE});
}

void CommToolData::getFormattedUnitsOutput(const char* unitName, char* out) { std::sprintf(out, " (%s)", unitName); }

void CommToolData::addLabelWithUnits(CommToolBuffer* buffer, const char* label,
                                     CommToolDataUnitLabelStrategy strategy) const
{
    const Unit* unit = nullptr;
    switch (strategy) {
    case UNIT_LABEL_DISTANCE:
        unit = rwc.getUnit();
        break;
    case UNIT_LABEL_LOCATION:
    case UNIT_LABEL_OFFSET:
        unit = rwc.getApplyToOffsetsAndLocations() ? rwc.getUnit() : UnitManager::getInstance()->getPixelsUnit();
        break;
    default:
        break;
    }
    // Unit abbreviations are a few letters; a longer one is left out rather
    // than cut.
    char unitText[32] = "";
    // The 4 covers the space, two parentheses and the terminator. An abbreviation of 27 characters
    // still fits (27 + 4 = 31), one of 28 is left out.
    if (unit != nullptr && std::strlen(unit->getAbbreviation()) + 4 < sizeof unitText) {
        getFormattedUnitsOutput(unit->getAbbreviation(), unitText);
    }
    buffer->add_string(label);
    buffer->add_string(unitText);
    buffer->add_string(" = ");
}

void CommToolData::addLabel(CommToolBuffer* buffer, const CommToolDataFormat* format, const char* label,
                            CommToolDataUnitLabelStrategy strategy) const
{
    if (format->get_labels_enabled_flag()) {
        addLabelWithUnits(buffer, label, strategy);
    }
}

void CommToolData::addDelimiter(CommToolBuffer* buffer, const CommToolDataFormat* format)
{
    buffer->add_string(format->get_delimiter_string_ptr());
}

void CommToolData::addEol(CommToolBuffer* buffer, const CommToolDataFormat* format)
{
    buffer->add_string(format->get_eol_string_ptr());
}

void CommToolData::addTextDirective(CommToolBuffer* buffer, const CommToolDataFormat* format,
                                    const TY_COMM_TOOL_TOOL_DATA& directive)
{
    buffer->add_string(directive.text);
    addDelimiter(buffer, format);
}

void CommToolData::storeTextDirective(const TY_COMM_TOOL_TOOL_DATA& directive)
{
    if (directive.count == 0) {
        return;
    }
    const char* text = directive.text != nullptr ? directive.text : "";
    // The room is in words and the division is integral: a length of 10 gives 10 / 4 + 2 = 4
    // words.
    PutPlcData(directive.location, text, static_cast<int>(std::strlen(text)), directive.length / 4 + 2, true);
}

bool CommToolData::guardedPlcSkips(const TY_COMM_TOOL_TOOL_DATA& directive)
{
    return directive.location < 1 || directive.location > PLC_WORDS || directive.count == 0;
}

bool CommToolData::elementSelected(const TY_COMM_TOOL_TOOL_DATA& directive, int index)
{
    // Elements count from 1 and indexes from 0: element 3 selects index 2 alone, while 0 selects
    // every index.
    return directive.element <= 0 || directive.element == index + 1;
}

void CommToolData::writeAngle(CommToolBuffer* buffer, CommToolDataFormat* format, const char* label, float angle,
                              TOOLTYPE type, TY_COMM_TOOL_TOOL_DATA_ID id, bool conversion, bool valid) const
{
    addLabel(buffer, format, label);
    if (valid) {
        // An invalid angle leaves the field empty, but its label and delimiter are still written
        // so later fields keep their position.
        buffer->add_ascii_float(angularResultToRWC(rwc, angle, type, id, conversion));
    }
    addDelimiter(buffer, format);
}

void CommToolData::convertTmpPoint()
{
    // The converter changes its arguments in place as floats, hence the locals. A second call
    // would convert the point again.
    float x = static_cast<float>(tmpPoint.x);
    float y = static_cast<float>(tmpPoint.y);
    rwc.locationToRwc(x, y);
    tmpPoint.x = x;
    tmpPoint.y = y;
}

}  // namespace lmsx
