// The camera file's remaining sections: algorithm parameters, outputs, IO
// lines, inspection names, trigger and the remote command channel.
#include <atomic>
#include <cstring>

#include "storage/CameraFileText.h"
#include "storage/LMSXFileIO.h"
#include "vxworks/console.h"

namespace lmsx {

using namespace camfile;

namespace {

// These word tables tie file text to enum values. ReadOutputSettings refuses a contact word that
// isn't listed here, while WriteOutputSettings tests for OUTPUT_NORMALLYOPEN directly and writes
// anything else as NORMALLYCLOSED.
constexpr WordValue kContacts[] = {{"NORMALLYOPEN", OUTPUT_NORMALLYOPEN},
                                   {"NORMALLYCLOSED", OUTPUT_NORMALLYCLOSED}};
constexpr WordValue kDelayTypes[] = {{"TIME", OUTPUT_TIME}, {"ENCODER", OUTPUT_ENCODER}};
// Used in both directions: a duration type missing from this table is written as LATCHED, and its
// word is rejected when a file is read.
constexpr WordValue kDurationTypes[] = {{"LATCHED", OUTPUT_LATCHED},
                                        {"TIME", OUTPUT_TIME},
                                        {"ENCODER", OUTPUT_ENCODER},
                                        {"TRIGGERGATED", OUTPUT_TRIGGERGATED}};
constexpr WordValue kPhysicalTypes[] = {{"NPN", IO_NPN}, {"PNP", IO_PNP}};
// A new IO type needs an entry here, or it is written as INPUT and its own word is refused by
// ReadIOConfiguration.
constexpr WordValue kIoTypes[] = {{"OUTPUT", IO_OUTPUT},
                                  {"INPUT", IO_INPUT},
                                  {"PASS", IO_PASS},
                                  {"FAIL", IO_FAIL},
                                  {"READY", IO_READY},
                                  {"SYSERR", IO_SYSERR},
                                  {"PRODUCTSELECT", IO_PRODUCTSELECT},
                                  {"MISSEDTRIGGER", IO_MISSEDTRIGGER},
                                  {"REMOTETEACH", IO_REMOTETEACH},
                                  {"ONLINE", IO_ONLINE}};
// IMMEDIATE has no entry on purpose of the fallbacks: the writer uses that word for a mode not
// listed, and the reader turns an unlisted word into TRIGGER_IMMEDIATE, so the mode still survives
// a write and a read.
constexpr WordValue kTriggerModes[] = {{"TRIGGERED", TRIGGER_TRIGGERED},
                                       {"SOFT_TRIGGERED", TRIGGER_SOFT_TRIGGERED}};
constexpr WordValue kRccPorts[] = {{"COM1", COM1}, {"COM2", COM2}, {"IP1", IP1}, {"IP2", IP2},
                                   {"IP3", IP3},   {"IP4", IP4},   {"IP5", IP5}, {"IP6", IP6},
                                   {"IP7", IP7},   {"IP8", IP8},   {"IP9", IP9}};
constexpr WordValue kRccProtocols[] = {{"ASCII", FILEIO_RCC_ASCII}, {"BIN", FILEIO_RCC_BIN}};

}  // namespace

// --- BrightnessAlg, FocusingAlg, LightlevelAlg: integer settings ---

struct LMSXFileIO::IntegerSetting {
    const char* key;
    // Takes the key as %s and the value as %d, in that order; the number of tabs between them
    // differs from key to key.
    const char* format;
    // Pointer to member, so one static table can serve whichever object runs the section. Only
    // int32_t fields can be listed.
    int32_t LMSXFileIO::*field;
};

// Runs one table in both directions: writing prints each entry in table order, reading looks each
// key up, so the order of lines in the file doesn't matter. N is deduced from the array, which
// lets the loops cover a table of any length. A direction other than FILEIO_WRITE reads.
template <size_t N>
int LMSXFileIO::integerSection(int direction, FILE* stream, const char* name,
                               const IntegerSetting (&settings)[N])
{
    if (direction == FILEIO_WRITE) {
        writeSectionStart(stream, name);
        for (const auto& setting : settings) {
            std::fprintf(stream, setting.format, setting.key,
                         static_cast<int>(this->*setting.field));
        }
        writeSectionEnd(stream);
        return 1;
    }
    // A key that isn't in the table is passed over, and a setting whose key is absent from the
    // section keeps the value it had.
    readSection(stream, [this, &settings](const Token& key, const char*& cursor) {
        for (const auto& setting : settings) {
            if (key.is(setting.key)) {
                this->*setting.field = readInt(cursor);
                // Leaves the lambda for this key only; readSection carries on with the section.
                return;
            }
        }
    });
    return 1;
}

int LMSXFileIO::FileIO_BrightnessAlg(int direction, FILE* stream)
{
    // Adding a setting takes one row here, since integerSection uses the same row to write and to
    // read it.
    static const IntegerSetting kSettings[] = {
        {"MinNumBrightPixelsPercentage", "\t%s\t%d\n", &LMSXFileIO::m_minNumBrightPixelsPercentage},
        {"MaxNumBrightPixelsPercentage", "\t%s\t%d\n", &LMSXFileIO::m_maxNumBrightPixelsPercentage},
        {"BrightPixelsThresh", "\t%s\t\t%d\n", &LMSXFileIO::m_brightPixelsThresh},
        {"DarkPixelsThresh", "\t%s\t\t\t%d\n", &LMSXFileIO::m_darkPixelsThresh},
        {"MediumGainLevel", "\t%s\t\t\t%d\n", &LMSXFileIO::m_mediumGainLevel},
    };
    return integerSection(direction, stream, "BrightnessAlg", kSettings);
}

int LMSXFileIO::FileIO_FocusingAlg(int direction, FILE* stream)
{
    static const IntegerSetting kSettings[] = {
        {"MinFocusIndex", "\t%s\t%d\n", &LMSXFileIO::m_minFocusIndex},
    };
    return integerSection(direction, stream, "FocusingAlg", kSettings);
}

int LMSXFileIO::FileIO_LightlevelAlg(int direction, FILE* stream)
{
    static const IntegerSetting kSettings[] = {
        {"MinLightLevel", "\t%s\t\t%d\n", &LMSXFileIO::m_minLightLevel},
        {"MaxLightLevel", "\t%s\t\t%d\n", &LMSXFileIO::m_maxLightLevel},
        {"MinimumGain", "\t%s\t\t\t%d\n", &LMSXFileIO::m_minimumGain},
        {"MaximumGain", "\t%s\t\t\t%d\n", &LMSXFileIO::m_maximumGain},
        {"MinGainMultiplier", "\t%s\t\t%d\n", &LMSXFileIO::m_minGainMultiplier},
        {"MaxGainMultiplier", "\t%s\t\t%d\n", &LMSXFileIO::m_maxGainMultiplier},
        {"ReferenceGain", "\t%s\t\t%d\n", &LMSXFileIO::m_referenceGain},
        {"GainChangeStep", "\t%s\t\t%d\n", &LMSXFileIO::m_gainChangeStep},
        {"MaxHistoryIndex", "\t%s\t\t%d\n", &LMSXFileIO::m_maxHistoryIndex},
        {"ReferenceLightLevel", "\t%s\t%d\n", &LMSXFileIO::m_referenceLightLevel},
    };
    return integerSection(direction, stream, "LightlevelAlg", kSettings);
}

// --- OutputSettings ---

namespace {

// One row per output: the key is both printed and matched on reading, and the index picks the
// element of m_outputs, so file order and array order are independent.
struct OutputLine {
    const char* key;
    uint16_t index;  // output index of the accessors
    // Adds a second tab after the key. WriteOutputSettings starts with a tab of its own, so Ready
    // is followed by two tabs and Output1 by one.
    bool extraTab;
};

// The file's order.
constexpr OutputLine kOutputLines[] = {
    {"Output1", OUTPUT_INDEX_OUTPUT1 + 0, false},
    {"Output2", OUTPUT_INDEX_OUTPUT1 + 1, false},
    {"Output3", OUTPUT_INDEX_OUTPUT1 + 2, false},
    {"Output4", OUTPUT_INDEX_OUTPUT1 + 3, false},
    {"Output5", OUTPUT_INDEX_OUTPUT1 + 4, false},
    {"Output6", OUTPUT_INDEX_OUTPUT1 + 5, false},
    {"Ready", OUTPUT_INDEX_READY, true},
    {"Error", OUTPUT_INDEX_ERROR, true},
    {"Pass", OUTPUT_INDEX_PASS, true},
    {"Fail", OUTPUT_INDEX_FAIL, true},
    {"Strobe", OUTPUT_INDEX_STROBE, false},
    {"Trigger", OUTPUT_INDEX_TRIGGER, false},
    {"MissedTrigger", OUTPUT_INDEX_MISSEDTRIGGER, false},
    {"Online", OUTPUT_INDEX_ONLINE, false},
};

}  // namespace

// Both directions walk kOutputLines. The result is 1 even when a line was rejected, because the
// return value of ReadOutputSettings isn't passed on; a bad line shows up only in the error log.
int LMSXFileIO::FileIO_OutputSettings(int direction, FILE* stream)
{
    if (direction == FILEIO_WRITE) {
        writeSectionStart(stream, "OutputSettings");
        for (const auto& line : kOutputLines) {
            std::fprintf(stream, line.extraTab ? "\t%s\t" : "\t%s", line.key);
            WriteOutputSettings(stream, line.key, m_outputs[line.index]);
        }
        writeSectionEnd(stream);
        return 1;
    }
    readSection(stream, [this](const Token& key, const char*& cursor) {
        for (const auto& line : kOutputLines) {
            if (key.is(line.key)) {
                ReadOutputSettings(cursor, m_outputs[line.index]);
                return;
            }
        }
    });
    return 1;
}

// Writes the five columns after the key, which the caller has already printed; that is why the
// name parameter is unused. The column order must match ReadOutputSettings. A normally open output
// with a time delay of 5, latched, duration 0, gives NORMALLYOPEN, TIME, 5, LATCHED, 0.
void LMSXFileIO::WriteOutputSettings(FILE* stream, const char*, const _OutputSettings& settings)
{
    std::fprintf(stream, "\t%s",
                 settings.contact == OUTPUT_NORMALLYOPEN ? "NORMALLYOPEN" : "NORMALLYCLOSED");
    std::fprintf(stream, "\t%s", settings.delayType == OUTPUT_TIME ? "TIME" : "ENCODER");
    std::fprintf(stream, "\t%d", static_cast<int>(settings.delay));
    std::fprintf(stream, "\t%s", wordOf(settings.durationType, kDurationTypes, "LATCHED"));
    std::fprintf(stream, "\t%d\n", static_cast<int>(settings.duration));
}

// Consumes the columns strictly left to right, each Token or readInt moving the shared cursor on.
// Fields are stored as they are accepted, so a bad duration type returns 0 with contact, delay
// type and delay already replaced and both duration fields still old.
int LMSXFileIO::ReadOutputSettings(const char*& cursor, _OutputSettings& settings)
{
    int32_t value = 0;
    if (!valueOf(Token(cursor).text, kContacts, value)) {
        LogError("FileIO_OutputSetting", "Invalid NONC");
        return 0;
    }
    settings.contact = static_cast<uint16_t>(value);
    if (!valueOf(Token(cursor).text, kDelayTypes, value)) {
        LogError("FileIO_OutputSetting", "Invalid Delay Type");
        return 0;
    }
    settings.delayType = static_cast<uint16_t>(value);
    // The field has 16 bits, so delays from 0 to 65535 come through unchanged; the same holds for
    // the duration below.
    settings.delay = static_cast<uint16_t>(readInt(cursor));
    if (!valueOf(Token(cursor).text, kDurationTypes, value)) {
        LogError("FileIO_OutputSetting", "Invalid Duration Type");
        return 0;
    }
    settings.durationType = static_cast<uint16_t>(value);
    settings.duration = static_cast<uint16_t>(readInt(cursor));
    return 1;
}

// --- IOConfiguration ---

namespace {

// Position in this array is the index into m_ioPins: IOPin1 is element 0 and IOPin6 is element 5.
constexpr const char* kIoPinKeys[NUM_IO_PINS] = {"IOPin1", "IOPin2", "IOPin3",
                                                 "IOPin4", "IOPin5", "IOPin6"};

const char* physicalWord(IO_PHYSICAL_TYPE type) { return type == IO_NPN ? "NPN" : "PNP"; }

}  // namespace

// Holds three kinds of line: the six pins with two words each, the TRIGGER and PRODUCT lines with
// a physical type only, and the multiPulseEnable switch. Reading tells them apart by key and
// accepts them in any order.
int LMSXFileIO::FileIO_IOConfiguration(int direction, FILE* stream)
{
    if (direction == FILEIO_WRITE) {
        writeSectionStart(stream, "IOConfiguration");
        for (int pin = 0; pin < NUM_IO_PINS; ++pin) {
            WriteIOConfiguration(stream, kIoPinKeys[pin], m_ioPins[pin]);
        }
        std::fprintf(stream, "\t%s", "TRIGGER");
        std::fprintf(stream, "\t%s\n", physicalWord(m_triggerPhysicalType));
        std::fprintf(stream, "\t%s", "PRODUCT");
        std::fprintf(stream, "\t%s\n", physicalWord(m_productPhysicalType));
        std::fprintf(stream, "\t%s\t%s\n", "multiPulseEnable", enabledWord(m_multiPulseEnable));
        writeSectionEnd(stream);
        return 1;
    }
    readSection(stream, [this](const Token& key, const char*& cursor) {
        // keyIndex gives a negative number for a key that isn't a pin, which sends the line on to
        // the other branches.
        if (const int pin = keyIndex(key, kIoPinKeys); pin >= 0) {
            ReadIOConfiguration(cursor, m_ioPins[pin]);
        } else if (key.is("TRIGGER") || key.is("PRODUCT")) {
            // An invalid word skips this line only; the rest of the section
            // and of the file are read on.
            int32_t value = 0;
            if (!valueOf(Token(cursor).text, kPhysicalTypes, value)) {
                LogError("FileIO_IOConfiguration", "Invalid Physical Type");
                return;
            }
            (key.is("TRIGGER") ? m_triggerPhysicalType : m_productPhysicalType) =
                static_cast<IO_PHYSICAL_TYPE>(value);
        } else if (key.is("multiPulseEnable")) {
            m_multiPulseEnable = enabledValue(Token(cursor).text);
        }
    });
    return 1;
}

void LMSXFileIO::WriteIOConfiguration(FILE* stream, const char* key, const IO_CONFIG_STRUCT& config)
{
    std::fprintf(stream, "\t%s", key);
    std::fprintf(stream, "\t%s", physicalWord(config.physicalType));
    // A type outside the ten is written as a general input, which drives nothing.
    std::fprintf(stream, "\t%s\n", wordOf(config.ioType, kIoTypes, "INPUT"));
}

// The physical type is stored before the IO type is checked, so an unknown IO word returns 0 with
// the new physical type in place and the old IO type kept.
int LMSXFileIO::ReadIOConfiguration(const char*& cursor, IO_CONFIG_STRUCT& config)
{
    int32_t value = 0;
    if (!valueOf(Token(cursor).text, kPhysicalTypes, value)) {
        LogError("FileIO_IOConfiguration", "Invalid Physical Type");
        return 0;
    }
    config.physicalType = static_cast<IO_PHYSICAL_TYPE>(value);
    if (!valueOf(Token(cursor).text, kIoTypes, value)) {
        LogError("FileIO_IOConfiguration", "Invalid IO Type");
        return 0;
    }
    // Read without a lock by GetIOType.
    std::atomic_ref<IO_TYPE>(config.ioType).store(static_cast<IO_TYPE>(value));
    return 1;
}

// --- InspectionNames ---

int LMSXFileIO::FileIO_InspectionNames(int direction, uint32_t count, FILE* stream)
{
    if (direction == FILEIO_WRITE) {
        // Limits the keys to the highest slot the reader accepts, since it drops slots above
        // NUM_INSPECTION_NAMES.
        if (count > NUM_INSPECTION_NAMES) {
            count = NUM_INSPECTION_NAMES;
        }
        // Slots count from 1 and the vector from 0. A slot past the end of the vector gives an
        // empty name, so the key is still written.
        auto nameOf = [this](uint32_t slot) {
            return slot <= m_inspectionNames.size() ? m_inspectionNames[slot - 1].c_str() : "";
        };
        writeSectionStart(stream, "InspectionNames");
        // The count chooses the key width: 5 gives Inspection01 to Inspection16, while 20 gives
        // Inspection001 to Inspection020.
        if (count <= 16) {
            // Sixteen two-digit keys, however few names are asked for.
            for (uint32_t slot = 1; slot <= 16; ++slot) {
                char prefix[32];
                std::snprintf(prefix, sizeof(prefix), "\t%s%02u\t\t", "Inspection", slot);
                // The name goes out through fputs, not as a printf format, so a percent sign in it
                // is written as it stands.
                std::fputs(quotedLine(prefix, nameOf(slot), true).c_str(), stream);
            }
        } else {
            // Every name asked for, with three-digit keys.
            for (uint32_t slot = 1; slot <= count; ++slot) {
                char prefix[32];
                std::snprintf(prefix, sizeof(prefix), "\t%s%03u\t\t", "Inspection", slot);
                std::fputs(quotedLine(prefix, nameOf(slot), true).c_str(), stream);
            }
        }
        writeSectionEnd(stream);
        return 1;
    }
    readSection(stream, [this](const Token& key, const char*& cursor) {
        // sizeof counts the terminating zero, so 11 - 1 leaves the 10 letters that precede the
        // digits.
        constexpr size_t kWordLength = sizeof("Inspection") - 1;
        if (std::strncmp(key.text, "Inspection", kWordLength) != 0) {
            return;
        }
        // Parsing the rest as a number makes both key widths readable: Inspection07 and
        // Inspection007 are each slot 7, stored in element 6.
        const int32_t slot = toInt(key.text + kWordLength);
        // The lower bound keeps slot - 1 from going below 0. The last test is needed because
        // reading never grows the vector; a name beyond its size is dropped.
        if (slot >= 1 && slot <= NUM_INSPECTION_NAMES &&
            static_cast<size_t>(slot) <= m_inspectionNames.size()) {
            // The text is copied into the string within this statement, while the temporary token
            // still exists.
            m_inspectionNames[slot - 1] = Token(cursor).text;
        }
    });
    return 1;
}

// --- TriggerControl ---

int LMSXFileIO::FileIO_TriggerControl(int direction, FILE* stream)
{
    if (direction == FILEIO_WRITE) {
        writeSectionStart(stream, "TriggerControl");
        std::fprintf(stream, "\t%s\t\t%s\n", "TriggerMode",
                     wordOf(m_triggerMode, kTriggerModes, "IMMEDIATE"));
        std::fprintf(stream, "\t%s\t%d\n", "SoftTriggerPeriod",
                     static_cast<int>(m_softTriggerPeriod));
        std::fprintf(stream, "\t%s\t%d\n", "TriggerWidth", static_cast<int>(m_triggerWidth));
        std::fprintf(stream, "\t%s\t%d\n", "TriggerDelay", static_cast<int>(m_triggerDelay));
        std::fprintf(stream, "\t%s\t%s\n", "TriggerPolarity",
                     m_triggerPolarity == TRIGGER_NEGATIVE ? "NEGATIVE" : "POSITIVE");
        std::fprintf(stream, "\t%s\t%d\n", "TriggerDivide", static_cast<int>(m_triggerDivide));
        writeSectionEnd(stream);
        return 1;
    }
    // Keys may come in any order and unknown ones are ignored; a setting that isn't mentioned
    // keeps its value.
    readSection(stream, [this](const Token& key, const char*& cursor) {
        if (key.is("TriggerMode")) {
            m_triggerMode = static_cast<TY_TRIGGER_MODE>(
                valueOr(Token(cursor).text, kTriggerModes, TRIGGER_IMMEDIATE));
        } else if (key.is("SoftTriggerPeriod")) {
            m_softTriggerPeriod = readInt(cursor);
        } else if (key.is("TriggerWidth")) {
            m_triggerWidth = readInt(cursor);
        } else if (key.is("TriggerDelay")) {
            m_triggerDelay = readInt(cursor);
        } else if (key.is("TriggerPolarity")) {
            // Only NEGATIVE selects the negative edge setting; any other word reads as positive,
            // matching the fallback of the writer.
            m_triggerPolarity = Token(cursor).is("NEGATIVE") ? TRIGGER_NEGATIVE : TRIGGER_POSITIVE;
        } else if (key.is("TriggerDivide")) {
            m_triggerDivide = readInt(cursor);
        }
    });
    return 1;
}

// --- RemoteCommandChannel ---

namespace {

// Shortens the longest text until the channel's line fits the reader's line
// buffer; records stored through set_rcc_config always fit already.
void clipToLine(TY_FILEIO_RCC_CONFIG& config, std::string (*lineOf)(const TY_FILEIO_RCC_CONFIG&))
{
    char* texts[] = {config.protocolName, config.startText, config.endText, config.commandDelimiter,
                     config.responseDelimiter};
    // Forces a terminator into the last byte of each text, so the strlen calls below stay inside
    // the fields.
    for (char* text : texts) {
        text[RCC_TEXT_SIZE - 1] = '\0';
    }
    // The whole line is rebuilt and measured after each cut, newline included. It must be shorter
    // than kLineSize, not equal, to leave room for the terminating zero in a buffer of that size.
    while (lineOf(config).size() >= kLineSize) {
        char* longest = texts[0];
        for (char* text : texts) {
            // The strict comparison lets the earlier text win a tie: with lengths 5, 3 and 5, the
            // first one loses a character, and the next pass cuts the third.
            if (std::strlen(text) > std::strlen(longest)) {
                longest = text;
            }
        }
        longest[std::strlen(longest) - 1] = '\0';
    }
}

// At most RCC_TEXT_SIZE - 1 characters of the text; the rest of the field is zero.
void copyRccText(char* target, const char* source)
{
    // Stopping at RCC_TEXT_SIZE - 1 leaves at least one byte for the memset, so the target always
    // ends in a zero. The target must be a full RCC_TEXT_SIZE field.
    const size_t length = strnlen(source, RCC_TEXT_SIZE - 1);
    std::memcpy(target, source, length);
    std::memset(target + length, 0, RCC_TEXT_SIZE - length);
}

}  // namespace

int LMSXFileIO::FileIO_RCC(int direction, FILE* stream)
{
    if (direction == FILEIO_WRITE) {
        writeSectionStart(stream, "RemoteCommandChannel");
        // Clipping works on a copy, so saving the file never shortens the texts held in m_rcc.
        TY_FILEIO_RCC_CONFIG record = m_rcc;
        clipToLine(record, &LMSXFileIO::rccLine);
        std::fputs(rccLine(record).c_str(), stream);
        // rccLine already ends its line, so this adds an empty line after the record.
        std::fputs("\n", stream);
        writeSectionEnd(stream);
        return 1;
    }
    readSection(stream, [this](const Token& key, const char*& cursor) {
        if (key.is("RCCID")) {
            // readInt moves the cursor past the id. As read_rcc_config takes the cursor by
            // reference, it starts at the enabled word.
            read_rcc_config(cursor, readInt(cursor));
        }
    });
    return 1;
}

// Reads the columns in the order rccLine writes them. A wrong id leaves m_rcc untouched; a later
// bad word returns 0 at once, with the columns before it already stored and those after it
// unchanged.
int LMSXFileIO::read_rcc_config(const char*& cursor, int32_t id)
{
    if (id != FILEIO_RCC0) {
        conPrintf("LMSXFileIO::read_rcc_config -- invalid RCC Id, %d\n", static_cast<int>(id));
        return 0;
    }
    m_rcc.id = id;
    // Kept in a variable because it is tested several times; building another Token from the
    // cursor would consume the port word instead.
    const Token enabled(cursor);
    if (!enabled.is("TRUE") && !enabled.is("FALSE")) {
        return 0;
    }
    m_rcc.enabled = enabled.is("TRUE") ? 1 : 0;
    int32_t value = 0;
    if (!valueOf(Token(cursor).text, kRccPorts, value)) {
        return 0;
    }
    m_rcc.port = static_cast<TY_COMM_PORT_ID>(value);
    copyRccText(m_rcc.protocolName, Token(cursor).text);
    if (!valueOf(Token(cursor).text, kRccProtocols, value)) {
        return 0;
    }
    m_rcc.protocolType = static_cast<TY_FILEIO_RCC_PROTOCOL>(value);
    // The order of this list is the order of the columns and must stay the same as in the loop of
    // rccLine.
    for (char* text :
         {m_rcc.startText, m_rcc.endText, m_rcc.commandDelimiter, m_rcc.responseDelimiter}) {
        copyRccText(text, Token(cursor).text);
    }
    return 1;
}

// Builds the complete record line without touching the stream, so that clipToLine can measure
// exactly what FileIO_RCC will write. The result may be longer than kLineSize; the clipping is
// what brings it down. It has to be a static member, as it is passed as a plain function pointer.
std::string LMSXFileIO::rccLine(const TY_FILEIO_RCC_CONFIG& config)
{
    char head[kLineSize];
    // Only the id and two short words go through the fixed buffer; the texts of variable length
    // are appended to the string afterwards. A port missing from kRccPorts is written as IP9.
    std::snprintf(head, sizeof(head), "\t%s\t%d\t%s\t%s", "RCCID", static_cast<int>(config.id),
                  trueWord(config.enabled != 0), wordOf(config.port, kRccPorts, "IP9"));
    std::string line = head;
    line += quotedField(config.protocolName);
    line += '\t';
    line += config.protocolType == FILEIO_RCC_ASCII ? "ASCII" : "BIN";
    for (const char* text :
         {config.startText, config.endText, config.commandDelimiter, config.responseDelimiter}) {
        line += quotedField(text);
    }
    line += '\n';
    return line;
}

}  // namespace lmsx
