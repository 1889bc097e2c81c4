// The camera file's text: top-level reader and writer, quoted lines, imager
// names and the sections of communications, control and configuration. The
// layout is fixed: other releases and the updater read the files written here.
#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

#include "storage/CameraFileText.h"
#include "storage/DottedAddress.h"
#include "storage/LMSXFileIO.h"
#include "vxworks/console.h"

namespace lmsx {

using namespace camfile;

namespace {

// Each table serves both directions: the writer looks up the word with wordOf, the reader the
// value with valueOr or valueOf, so changing a word changes the file's format. A strategy outside
// these three is written as "unknown", which is no table word either and so reads back as
// FILEIO_UNKNOWN_STRATEGY.
constexpr WordValue kStrategies[] = {
    {"Server", FILEIO_SERVER}, {"PseudoServer", FILEIO_PSEUDO_SERVER}, {"Client", FILEIO_CLIENT}};
// The reader has no unknown parity to fall back on: a word outside this table, the writer's own
// "unknown" included, makes read_ser_port_config store FILEIO_PARITY_NONE and stop reading that
// line.
constexpr WordValue kParities[] = {{"Even", FILEIO_PARITY_EVEN},
                                   {"Odd", FILEIO_PARITY_ODD},
                                   {"None", FILEIO_PARITY_NONE},
                                   {"Mark", FILEIO_PARITY_MARK},
                                   {"Space", FILEIO_PARITY_SPACE}};
// Flow control is the last field of a COM line, so an unlisted word costs only this field, which
// becomes FILEIO_FLOW_NONE.
constexpr WordValue kFlowControls[] = {{"Hardware", FILEIO_FLOW_HARDWARE},
                                       {"Software", FILEIO_FLOW_SOFTWARE},
                                       {"None", FILEIO_FLOW_NONE}};
// The protocol stands before the address, mask and port, so a word outside these two also keeps
// the rest of its line from being read.
constexpr WordValue kIpProtocols[] = {{"TCP/IP", FILEIO_TCP_IP}, {"UDP/IP", FILEIO_UDP_IP}};
// FILEIO_CAMERA_EVAL has no entry because it is the fallback both ways: an unlisted mode is
// written as "EVAL", and an unlisted word reads as FILEIO_CAMERA_EVAL. A new mode must get an
// entry here, or it comes back as FILEIO_CAMERA_EVAL after a save and a load.
constexpr WordValue kCameraModes[] = {{"IDLE", FILEIO_CAMERA_IDLE},
                                      {"INSPECT", FILEIO_CAMERA_INSPECT},
                                      {"TEACH", FILEIO_CAMERA_TEACH}};
// LOGFAIL is the fallback of the writer and the reader and so is not listed. A misspelt word
// therefore reads as LOGFAIL, not as the object's default LOGNONE.
constexpr WordValue kLogModes[] = {{"LOGALL", LOGALL},
                                   {"LOGPASS", LOGPASS},
                                   {"LOGNONE", LOGNONE},
                                   {"LOGREMOTEALL", LOGREMOTEALL},
                                   {"LOGREMOTEPASS", LOGREMOTEPASS},
                                   {"LOGREMOTEFAIL", LOGREMOTEFAIL}};
// LOGFIFO is the fallback in both directions; a word other than these two reads as LOGFIFO.
constexpr WordValue kLogStrategies[] = {{"LOGRing", LOGRing}, {"LOGFIFORing", LOGFIFORing}};
// The word "NONE" is written for a level outside the table, and it reads back as FILEIO_LOG_NONE
// just because it is not listed. The next two tables treat "NONE" the same way.
constexpr WordValue kLogLevels[] = {{"ALL", FILEIO_LOG_ALL},
                                    {"ERROR", FILEIO_LOG_ERROR},
                                    {"WARNING", FILEIO_LOG_WARNING},
                                    {"INFO", FILEIO_LOG_INFO}};
constexpr WordValue kLogLocations[] = {{"FILE", FILEIO_LOG_FILE}, {"SCREEN", FILEIO_LOG_SCREEN}};
constexpr WordValue kCompressTypes[] = {{"JPG", FILEIO_COMPRESS_JPG}, {"ZIP", FILEIO_COMPRESS_ZIP}};
// STROBE_IMAGE_DEPENDENT is the unlisted fallback, written as "IMAGE_DEPENDENT".
constexpr WordValue kStrobeFunctions[] = {{"DISABLED", STROBE_DISABLED},
                                          {"ALWAYS_ACTIVE", STROBE_ALWAYS_ACTIVE},
                                          {"USER_DEFINED", STROBE_USER_DEFINED}};

// Indexed by the numeric value of LMSX_IMAGER_TYPE, so the order must follow that enumeration.
// These names also go into the PreviousImager line: renaming one makes asImagerEnum miss it in
// files saved before.
constexpr const char* kImagerNames[] = {
    "LMSX_INVALID_IMAGER",
    "SONY_CCD_640_480_IMAGER",
    "NATIONAL_CMOS_128_100_IMAGER",
    "FILLFACTORY_CMOS_1280_1024_IMAGER",
    "Kestrel_640_480_CCD_SONY_IMAGER",
    "Kestrel_1280_1024_CMOS_FILLFACTORY_IMAGER",
    "MICRON_CMOS_752_480_COLOR_IMAGER",
    "FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER",
    "Kestrel_MICRON_CMOS_752_480_COLOR_IMAGER",
    "Kestrel_FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER",
    "MICRON_CMOS_752_480_IMAGER",
    "Kestrel_MICRON_CMOS_752_480_IMAGER",
};
// Upper bound for both imager conversions. A new imager type needs its name at the end of
// kImagerNames and this constant moved to it in the same change, since the constant guards the
// array index.
constexpr int32_t kLastImager = Kestrel_MICRON_CMOS_752_480_IMAGER;

// Dotted address, first part most significant. False unless the token has
// four parts of 0-255.
bool parseDotted(const char* text, uint32_t& value)
{
    uint32_t result = 0;
    const char* part = text;
    for (int i = 0; i < 4; ++i) {
        // part points at the whole remaining text, such as "168.0.10", so the conversion relies on
        // toInt stopping at the first dot.
        const int32_t number = toInt(part);
        if (number < 0 || number > 255) {
            return false;
        }
        result = (result << 8) | static_cast<uint32_t>(number);
        // The dot decides whether the count of parts is right: the first three parts need one
        // after them, the fourth must have none. "10.0.1" fails at its third part, "10.0.1.2.3" at
        // its fourth.
        const char* dot = std::strchr(part, '.');
        if (i < 3) {
            if (dot == nullptr) {
                return false;
            }
            part = dot + 1;
        } else if (dot != nullptr) {
            return false;
        }
    }
    value = result;
    return true;
}

// A baud rate or port number, read as atoi does; false, leaving value alone,
// for a negative one or one of 2^31 or more: the field is unsigned and
// written with "%u", and atoi would not give such a value back after a save.
bool readPortSetting(const char*& cursor, uint32_t& value)
{
    // The token is taken from the line before any check, so the cursor stands at the next field
    // even when the number is refused. read_ser_port_config depends on this when it carries on
    // after a bad baud rate.
    const long number = std::strtol(Token(cursor).text, nullptr, 10);
    if (number < 0 || number > INT32_MAX) {
        return false;
    }
    // A word without leading digits converts to 0, which passes the range check, so it is stored
    // as 0 and reported as success.
    value = static_cast<uint32_t>(number);
    return true;
}

// Counterpart of parseDotted. The tab comes first, so the caller can chain fields and end the line
// itself.
void writeDotted(FILE* stream, uint32_t value)
{
    char text[DOTTED_ADDRESS_SIZE];
    formatDottedAddress(value, text, sizeof text);
    std::fprintf(stream, "\t%s", text);
}

}  // namespace

// --- Quoted texts ---

std::string LMSXFileIO::quotedLine(const char* linePrefix, const char* text, bool clip)
{
    std::string line = linePrefix;
    line += '"';
    // Both are reserved from the start, so that a clipped text still gets its closing quote and
    // its line end.
    const size_t closing = 2;  // the closing quote and the line end
    for (const char* p = text; *p != '\0'; ++p) {
        std::string piece;
        // Each character is turned into its written form before its length is counted. A double
        // quote becomes two characters that are added or dropped together; cutting between them
        // would leave a single quote, which the reader would take for the end of the text.
        appendQuotedChar(piece, *p);
        // fgets takes at most kLineSize - 1 characters at a time, and the line end must be among
        // them. With a 256-byte buffer and NAME_PREFIX (7 characters) plus the opening quote, 245
        // characters remain for the text in its written form.
        if (clip && line.size() + piece.size() + closing > kLineSize - 1) {
            break;
        }
        line += piece;
    }
    line += "\"\n";
    return line;
}

// --- Imager names ---

char* LMSXFileIO::asImagerString(LMSX_IMAGER_TYPE imager)
{
    // The trailing parentheses zero the array, which is what makes the result an empty text for an
    // imager outside the table.
    char* text = new (std::nothrow) char[kLineSize]();
    assert(text != nullptr);
    // Reached only where assert is compiled out; callers must be ready for a null result then, as
    // FileIO_CameraConfig is.
    if (text == nullptr) {
        return nullptr;
    }
    if (imager >= 0 && imager <= kLastImager) {
        // The longest name has 47 characters, well within the buffer; a new name must stay below
        // kLineSize.
        std::strcpy(text, kImagerNames[imager]);
    }
    return text;
}

// The whole name must match, with the same upper and lower case.
LMSX_IMAGER_TYPE LMSXFileIO::asImagerEnum(const char* text)
{
    assert(text != nullptr);
    if (text == nullptr) {
        return LMSX_INVALID_IMAGER;
    }
    // Starts at 1 because the name at 0 stands for the invalid imager, which is also the result
    // when nothing matches.
    for (int32_t imager = 1; imager <= kLastImager; ++imager) {
        if (std::strcmp(text, kImagerNames[imager]) == 0) {
            return static_cast<LMSX_IMAGER_TYPE>(imager);
        }
    }
    return LMSX_INVALID_IMAGER;
}

// --- Top level ---

int LMSXFileIO::FileIOLoad(FILE* stream)
{
    // A null stream returns before any setting is touched.
    if (stream == nullptr) {
        return 0;
    }
    using SectionReader = int (LMSXFileIO::*)(int, FILE*);
    // Maps a heading to its member function, so sections may come in any order in the file.
    // Readers named here must share one signature; InspectionNames also takes a count and is
    // therefore handled apart, ahead of the loop. A new section needs an entry here and a call in
    // FileIOSave.
    static constexpr struct {
        const char* name;
        SectionReader reader;
    } kSections[] = {
        {"CameraCommunications", &LMSXFileIO::FileIO_CameraCommunications},
        {"CameraControl", &LMSXFileIO::FileIO_CameraControl},
        {"CameraConfig", &LMSXFileIO::FileIO_CameraConfig},
        {"BrightnessAlg", &LMSXFileIO::FileIO_BrightnessAlg},
        {"FocusingAlg", &LMSXFileIO::FileIO_FocusingAlg},
        {"LightlevelAlg", &LMSXFileIO::FileIO_LightlevelAlg},
        {"OutputSettings", &LMSXFileIO::FileIO_OutputSettings},
        {"IOConfiguration", &LMSXFileIO::FileIO_IOConfiguration},
        {"TriggerControl", &LMSXFileIO::FileIO_TriggerControl},
        {"RemoteCommandChannel", &LMSXFileIO::FileIO_RCC},
    };

    char line[kLineSize];
    // Sees only the lines between sections, because each section reader consumes its own lines
    // from the same stream. Reaching the end of the stream without ENDOFFILE counts as a normal
    // end, so an empty file also gives 1 and leaves the settings as they were, apart from what
    // ApplyFactoryDefaults does.
    while (std::fgets(line, sizeof(line), stream) != nullptr) {
        if (IsWhitespaceOrComment(line)) {
            continue;
        }
        // Token moves the cursor past the word it reads, so the order of the two Token objects
        // matters: the first takes SECTION, the second the section's name.
        const char* cursor = line;
        const Token token(cursor);
        if (token.is("ENDOFFILE")) {
            break;
        }
        // Aborting does not undo anything: settings from sections already read keep their new
        // values, and the return skips ApplyFactoryDefaults.
        if (!token.is("SECTION")) {
            LogError("FileIO",
                     "Was expecting a SECTION block and found \"%s\" instead ... aborting load.  "
                     "Using default values.",
                     token.text);
            return 0;
        }
        const Token name(cursor);
        bool known = false;
        if (name.is("InspectionNames")) {
            // The count matters for writing; the reader is given 0. As with the readers called
            // through the table, the result is not used, so a section that stops early does not
            // end the load.
            FileIO_InspectionNames(FILEIO_READ, 0, stream);
            known = true;
        }
        for (const auto& section : kSections) {
            if (!known && name.is(section.name)) {
                (this->*section.reader)(FILEIO_READ, stream);
                known = true;
            }
        }
        if (!known) {
            LogMessage("FileIO", "Not supported or invalid section heading \"%s\" ... ignoring.",
                       name.text);
            // The section's lines must still be consumed, with a handler that does nothing.
            // Otherwise the loop would meet the first of them where it expects SECTION and abort
            // the load, so one unknown section would cost every section after it.
            readSection(stream, [](const Token&, const char*&) {});
        }
    }
    // Has to come after all sections, because only then is it known whether a valid WhiteBalance
    // line was read, in which case the factory values must not replace it.
    ApplyFactoryDefaults();
    return 1;
}

// Takes no lock and opens nothing: the caller supplies the stream and must keep the settings from
// changing meanwhile. The result 1 says that the sections were handed to the stream; whether the
// bytes arrived is for the stream's own error state to tell.
int LMSXFileIO::FileIOSave(FILE* stream)
{
    if (stream == nullptr) {
        return 0;
    }
    FileIO_CameraCommunications(FILEIO_WRITE, stream);
    FileIO_CameraControl(FILEIO_WRITE, stream);
    FileIO_CameraConfig(FILEIO_WRITE, stream);
    FileIO_BrightnessAlg(FILEIO_WRITE, stream);
    FileIO_FocusingAlg(FILEIO_WRITE, stream);
    FileIO_LightlevelAlg(FILEIO_WRITE, stream);
    FileIO_OutputSettings(FILEIO_WRITE, stream);
    FileIO_IOConfiguration(FILEIO_WRITE, stream);
    // When the names are left out the file has no InspectionNames section at all, so a later load
    // leaves the names in memory alone.
    if (m_saveInspNames) {
        FileIO_InspectionNames(FILEIO_WRITE, m_numInspNamesToSave, stream);
    }
    FileIO_TriggerControl(FILEIO_WRITE, stream);
    FileIO_RCC(FILEIO_WRITE, stream);
    // FileIOLoad stops here and ignores whatever follows, so a section written after this line
    // would not be read.
    std::fprintf(stream, "%s\n", "ENDOFFILE");
    return 1;
}

// --- CameraCommunications ---

namespace {

// The position of a key is its index in m_ipPorts, for writing and for reading: "IP1" is 0, "IP10"
// is 9 and "SIP1" is 10. Reordering the keys would attach saved lines to other ports.
constexpr const char* kIpPortKeys[FILEIO_NUM_IP_PORTS] = {"IP1",  "IP2",  "IP3",  "IP4",  "IP5",
                                                          "IP6",  "IP7",  "IP8",  "IP9",  "IP10",
                                                          "SIP1", "SIP2", "SIP3", "SIP4", "SIP5"};
// Indexes m_serPorts in the same way: "COM1" is 0, "COM2" is 1.
constexpr const char* kSerPortKeys[FILEIO_NUM_SER_PORTS] = {"COM1", "COM2"};

}  // namespace

int LMSXFileIO::FileIO_CameraCommunications(int direction, FILE* stream)
{
    // A direction other than FILEIO_WRITE reads. The heading is written here but not read here,
    // since FileIOLoad has already consumed it.
    if (direction == FILEIO_WRITE) {
        writeSectionStart(stream, "CameraCommunications");
        // The temporary string lives until fputs returns, so passing its c_str() is valid.
        // Clipping matters for the name because a line longer than the reader's buffer would come
        // back as two, the second taken for a setting.
        std::fputs(quotedLine(NAME_PREFIX, m_name.c_str(), true).c_str(), stream);
        std::fprintf(stream, "\t%s\t%d\n", "CommandPort", static_cast<int>(m_commandPort));
        std::fprintf(stream, "\t%s\t%d\n", "ImagePort", static_cast<int>(m_imagePort));
        std::fprintf(stream, "\t%s\t%d\n", "DataPort", static_cast<int>(m_dataPort));
        for (int i = 0; i < FILEIO_NUM_SER_PORTS; ++i) {
            write_ser_port_config(stream, kSerPortKeys[i], m_serPorts[i]);
        }
        for (int i = 0; i < FILEIO_NUM_IP_PORTS; ++i) {
            write_ip_port_config(stream, kIpPortKeys[i], m_ipPorts[i]);
        }
        writeSectionEnd(stream);
        return 1;
    }
    // Settings whose key does not appear keep the value they had before, and unknown keys fall
    // through without effect, so files with fewer or additional keys still load. The value of a
    // key given twice is overwritten by the later line.
    readSection(stream, [this](const Token& key, const char*& cursor) {
        if (key.is("Name")) {
            m_name = Token(cursor).text;
        } else if (key.is("CommandPort")) {
            m_commandPort = readInt(cursor);
        } else if (key.is("ImagePort")) {
            m_imagePort = readInt(cursor);
        } else if (key.is("DataPort")) {
            m_dataPort = readInt(cursor);
        } else if (const int ser = keyIndex(key, kSerPortKeys); ser >= 0) {
            // The result is dropped on purpose of the format's line-by-line rule: a bad port line
            // is logged and the section goes on with the next line.
            read_ser_port_config(cursor, m_serPorts[ser]);
        } else if (const int ip = keyIndex(key, kIpPortKeys); ip >= 0) {
            read_ip_port_config(cursor, m_ipPorts[ip]);
        }
    });
    return 1;
}

void LMSXFileIO::write_ser_port_config(FILE* stream, const char* key,
                                       const TY_FILEIO_SER_PORT_CONFIG& config)
{
    std::fprintf(stream, "\t%s", key);
    std::fprintf(stream, "\t%s", wordOf(config.strategy, kStrategies, "unknown"));
    std::fprintf(stream, "\t%u", static_cast<unsigned>(config.baudRate));
    std::fprintf(stream, "\t%d", static_cast<int>(config.dataBits));
    std::fprintf(stream, "\t%s", wordOf(config.parity, kParities, "unknown"));
    // Whole numbers are written without decimals and others with one: 1 becomes "1", 1.5 becomes
    // "1.5". The checks for finite and below 1e9 come before the cast, because converting a float
    // that does not fit an int is undefined.
    const float stopBits = config.stopBits;
    if (std::isfinite(stopBits) && std::fabs(stopBits) < 1e9f && stopBits == std::trunc(stopBits)) {
        std::fprintf(stream, "\t%d", static_cast<int>(stopBits));
    } else {
        std::fprintf(stream, "\t%-.1f", static_cast<double>(stopBits));
    }
    std::fprintf(stream, "\t%s", wordOf(config.flowControl, kFlowControls, "unknown"));
    std::fprintf(stream, "\n");
}

int LMSXFileIO::read_ser_port_config(const char*& cursor, TY_FILEIO_SER_PORT_CONFIG& config)
{
    // An unknown strategy does not stop the line, unlike an unknown parity or flow control; the
    // remaining fields are still read.
    config.strategy = static_cast<TY_FILEIO_STRATEGY>(
        valueOr(Token(cursor).text, kStrategies, FILEIO_UNKNOWN_STRATEGY));
    // A baud rate that would not read back after a save is refused; the
    // rest of the line still counts.
    int result = 1;
    if (!readPortSetting(cursor, config.baudRate)) {
        LogError("FileIO_CameraCommunications", "Invalid Baud Rate");
        result = 0;
    }
    config.dataBits = static_cast<uint8_t>(readInt(cursor));
    int32_t value = 0;
    // Fields are known by position alone, so nothing after a bad word is trusted. The new strategy
    // and data bits stay, while stop bits and flow control keep what they held before this line.
    if (!valueOf(Token(cursor).text, kParities, value)) {
        config.parity = FILEIO_PARITY_NONE;
        LogError("FileIO_CameraCommunications", "Invalid Parity");
        return 0;
    }
    config.parity = static_cast<TY_FILEIO_PARITY>(value);
    config.stopBits = static_cast<float>(readReal(cursor));
    if (!valueOf(Token(cursor).text, kFlowControls, value)) {
        config.flowControl = FILEIO_FLOW_NONE;
        LogError("FileIO_CameraCommunications", "Invalid Flow Control");
        return 0;
    }
    config.flowControl = static_cast<TY_FILEIO_FLOW_CONTROL>(value);
    // Still 0 when the baud rate was refused, although all later fields were stored.
    return result;
}

void LMSXFileIO::write_ip_port_config(FILE* stream, const char* key,
                                      const TY_FILEIO_IP_PORT_CONFIG& config)
{
    std::fprintf(stream, "\t%s", key);
    std::fprintf(stream, "\t%s", wordOf(config.strategy, kStrategies, "unknown"));
    std::fprintf(stream, "\t%s", wordOf(config.protocol, kIpProtocols, "unknown"));
    writeDotted(stream, config.address);
    writeDotted(stream, config.mask);
    // Strategy, protocol, address, mask, port: read_ip_port_config takes the fields in just this
    // order, so the two must change together.
    std::fprintf(stream, "\t%u\n", static_cast<unsigned>(config.port));
}

int LMSXFileIO::read_ip_port_config(const char*& cursor, TY_FILEIO_IP_PORT_CONFIG& config)
{
    config.strategy = static_cast<TY_FILEIO_STRATEGY>(
        valueOr(Token(cursor).text, kStrategies, FILEIO_UNKNOWN_STRATEGY));
    int32_t value = 0;
    // Fields are stored as they are read, with no rollback. A bad mask, for example, leaves the
    // line's new strategy, protocol and address in place next to the old mask and port.
    if (!valueOf(Token(cursor).text, kIpProtocols, value)) {
        config.protocol = FILEIO_TCP_IP;
        LogError("FileIO_CameraCommunications", "Invalid Protocol");
        return 0;
    }
    config.protocol = static_cast<TY_FILEIO_IP_PROTOCOL>(value);
    // An address or mask that is not four parts of 0-255 stops the line, as
    // an invalid word does; the stored value stays.
    if (!parseDotted(Token(cursor).text, config.address)) {
        LogError("FileIO_CameraCommunications", "Invalid Address");
        return 0;
    }
    if (!parseDotted(Token(cursor).text, config.mask)) {
        LogError("FileIO_CameraCommunications", "Invalid Network Mask");
        return 0;
    }
    if (!readPortSetting(cursor, config.port)) {
        LogError("FileIO_CameraCommunications", "Invalid Port");
        return 0;
    }
    return 1;
}

// --- CameraControl ---

namespace {

// The position gives both the bit in pointsRead and the argument position for
// setRwcViaNativeImagerCoords. The order must also match the points array in the writing half of
// FileIO_CameraControl.
constexpr const char* kConvPointKeys[8] = {"ConvP1NX", "ConvP1NY", "ConvP1RX", "ConvP1RY",
                                           "ConvP2NX", "ConvP2NY", "ConvP2RX", "ConvP2RY"};

// Conversion keys collected while CameraControl is read; applied at its end.
struct ConversionKeys {
    // Filled by key index; a value counts only when its bit in pointsRead is set, since 0 is also
    // a possible coordinate.
    float points[8] = {};
    unsigned pointsRead = 0;  // one bit per point key
    bool reflect = false;
    bool reflectRead = false;
    float unitCount = 0.0f;
    float pixelCount = 0.0f;
    // Separate flags for the two counts, because the scaling needs both and a 0 in the fields
    // could be either the start value or a value from the file.
    bool unitCountRead = false;
    bool pixelCountRead = false;

    // True as soon as one point or ConvReflect was met. That marks the section as describing a
    // point calibration, and the unit and pixel counts are then not used for scaling.
    bool calibrationKeySeen() const { return pointsRead != 0 || reflectRead; }
};

}  // namespace

int LMSXFileIO::FileIO_CameraControl(int direction, FILE* stream)
{
    if (direction == FILEIO_WRITE) {
        writeSectionStart(stream, "CameraControl");
        // Words stand in for the numeric mode, so the file does not depend on the enumeration's
        // values. The number of tabs differs from key to key and is part of the fixed layout.
        std::fprintf(stream, "\t%s\t\t\t%s\n", "CameraMode",
                     wordOf(m_cameraMode, kCameraModes, "EVAL"));
        std::fprintf(stream, "\t%s\t\t%d\n", "EnabledState", static_cast<int>(m_enabledState));
        std::fprintf(stream, "\t%s\t\t%d\n", "EnabledInspection",
                     static_cast<int>(m_enabledInspection));
        std::fprintf(stream, "\t%s\t%d\n", "HWSelectedInspection",
                     static_cast<int>(m_hwSelectedInspection));
        std::fprintf(stream, "\t%s\t\t%s\n", "SetupModeSelected", enabledWord(m_setupModeSelected));
        // Anything other than FILEIO_VIDEO_REAL is written as SIMULATED, which mirrors the reader,
        // where any word but REAL means simulated.
        std::fprintf(stream, "\t%s\t\t\t%s\n", "VideoSource",
                     m_videoSource == FILEIO_VIDEO_REAL ? "REAL" : "SIMULATED");
        std::fputs(quotedLine(SIM_SOURCE_PREFIX, m_simSource.c_str(), true).c_str(), stream);
        std::fputs(quotedLine(LOG_DIR_PREFIX, m_inspectionLogDir.c_str(), true).c_str(), stream);
        std::fprintf(stream, "\t%s\t\t%s\n", "InspectionLogMode",
                     wordOf(m_inspectionLogMode, kLogModes, "LOGFAIL"));
        std::fprintf(stream, "\t%s\t%s\n", "InspectionLogStrategy",
                     wordOf(m_inspectionLogStrategy, kLogStrategies, "LOGFIFO"));
        std::fprintf(stream, "\t%s\t%s\n", "InspectionLogImage", enabledWord(m_inspectionLogImage));
        std::fprintf(stream, "\t%s\t%s\n", "InspectionLogExtData",
                     enabledWord(m_inspectionLogExtData));
        std::fprintf(stream, "\t%s\t%d\n", "InspectionLogMaxLength",
                     static_cast<int>(m_inspectionLogMaxLength));
        std::fprintf(stream, "\t%s\t%s\n", "IsRemoteFileSystem",
                     trueWord(m_isRemoteFileSystem == 1));
        std::fprintf(stream, "\t%s\t\t\t%d\n", "CurrentGain", static_cast<int>(m_currentGain));
        std::fprintf(stream, "\t%s\t\t%d\n", "CurrentExposure",
                     static_cast<int>(m_currentExposure));
        std::fprintf(stream, "\t%s\t\t\t%d\n", "DAC_FINE", static_cast<int>(m_dacFine));
        std::fprintf(stream, "\t%s\t\t%d\t%d\t%d\t%d\n", "CurrentADJFOV",
                     static_cast<int>(m_currentFov.left), static_cast<int>(m_currentFov.top),
                     static_cast<int>(m_currentFov.right), static_cast<int>(m_currentFov.bottom));
        std::fprintf(stream, "\t%s\t\t%d\n", "CurrentNTSCZoomLevel",
                     static_cast<int>(m_ntscZoomLevel));
        // This one setting is read and written outside the locks by its accessors, so it needs the
        // atomic access here even though the caller holds the locks for the rest.
        std::fprintf(stream, "\t%s\t\t%s\n", "NtscOverlayEnable",
                     trueWord(std::atomic_ref<int32_t>(m_ntscOverlayEnable).load() != 0));

        const RwcConverter& rwc = m_rwcConverter;
        // The unit is stored by its ID; 0 is written when the converter has none.
        const Unit* unit = rwc.getUnit();
        std::fprintf(stream, "\t%s\t\t%d\n", "Units",
                     unit != nullptr ? static_cast<int>(unit->getID()) : 0);
        std::fprintf(stream, "\t%s\t\t%d\n", "ConvApplyTo",
                     rwc.getApplyToOffsetsAndLocations() ? 1 : 0);
        std::fprintf(stream, "\t%s\t\t%d\n", "ConvNumDecimals", rwc.getNumDecimalPlaces());
        // Points and reflection are written only in this mode. Their presence in the file is what
        // tells the reader to rebuild the point calibration instead of a plain scaling.
        if (rwc.isRwcMode()) {
            const float points[8] = {rwc.getP1NX(), rwc.getP1NY(), rwc.getP1RX(), rwc.getP1RY(),
                                     rwc.getP2NX(), rwc.getP2NY(), rwc.getP2RX(), rwc.getP2RY()};
            for (int i = 0; i < 8; ++i) {
                // Nine decimals give at least nine significant digits from 0.1 upwards, enough to
                // get the same float back. Smaller values lose digits: 0.0000000004 is written as
                // 0.000000000.
                std::fprintf(stream, "\t%s\t\t%.9f\n", kConvPointKeys[i],
                             static_cast<double>(points[i]));
            }
            std::fprintf(stream, "\t%s\t\t%d\n", "ConvReflect", rwc.getReflect() ? 1 : 0);
        }
        // Written in both modes, and after the points and ConvReflect. In a file with a
        // calibration the reader has then already seen those keys and skips both counts.
        std::fprintf(stream, "\t%s\t\t%.9f\n", "ConvUnitMeasure",
                     static_cast<double>(rwc.getUnitCount()));
        std::fprintf(stream, "\t%s\t\t%.9f\n", "ConvPixelMeasure",
                     static_cast<double>(rwc.getPixelCount()));

        std::fprintf(stream, "\t%s\t\t%d\n", "PlcProtocol", static_cast<int>(m_plcProtocol));
        std::fprintf(stream, "\t%s\t\t%d\n", "Plc32BitFormat", static_cast<int>(m_plc32BitFormat));
        std::fprintf(stream, "\t%s\t%s\n", "EIPStringByteOrderLowHigh",
                     enabledWord(m_eipStringByteOrderLowHigh));
        std::fprintf(stream, "\t%s\t\t%s\n", "CameraHeadSpeed",
                     m_cameraHeadSpeedHigh != 0 ? "HIGH" : "LOW");
        // The values are 32-bit "long"s on the sensor, written with %ld.
        std::fprintf(
            stream, "\t%s\t\t%d\t%d\t%d\n", "WhiteBalance", static_cast<int32_t>(m_whiteBalance[0]),
            static_cast<int32_t>(m_whiteBalance[1]), static_cast<int32_t>(m_whiteBalance[2]));
        writeSectionEnd(stream);
        return 1;
    }

    // Lives for one call, so keys from an earlier load cannot complete a calibration in this one.
    ConversionKeys conv;
    const bool ended = readSection(stream, [this, &conv](const Token& key, const char*& cursor) {
        int32_t value = 0;
        if (key.is("CameraMode")) {
            // valueOr returns the fallback for an unlisted word, so a bad word replaces the old
            // mode with FILEIO_CAMERA_EVAL and does not keep it.
            m_cameraMode = valueOr(Token(cursor).text, kCameraModes, FILEIO_CAMERA_EVAL);
        } else if (key.is("EnabledState")) {
            m_enabledState = readInt(cursor);
        } else if (key.is("EnabledInspection")) {
            m_enabledInspection = readInt(cursor);
        } else if (key.is("HWSelectedInspection")) {
            m_hwSelectedInspection = readInt(cursor);
        } else if (key.is("SetupModeSelected")) {
            m_setupModeSelected = enabledValue(Token(cursor).text);
        } else if (key.is("VideoSource")) {
            m_videoSource = Token(cursor).is("REAL") ? FILEIO_VIDEO_REAL : FILEIO_VIDEO_SIMULATED;
        } else if (key.is("SimSource")) {
            m_simSource = Token(cursor).text;
        } else if (key.is("InspectionLogDir")) {
            m_inspectionLogDir = Token(cursor).text;
        } else if (key.is("InspectionLogMode")) {
            m_inspectionLogMode = static_cast<TY_FILEIO_INSP_LOG_MODE>(
                valueOr(Token(cursor).text, kLogModes, LOGFAIL));
        } else if (key.is("InspectionLogStrategy")) {
            m_inspectionLogStrategy = static_cast<TY_FILEIO_INSP_LOG_STRATEGY>(
                valueOr(Token(cursor).text, kLogStrategies, LOGFIFO));
        } else if (key.is("InspectionLogImage")) {
            m_inspectionLogImage = enabledValue(Token(cursor).text);
        } else if (key.is("InspectionLogExtData")) {
            m_inspectionLogExtData = enabledValue(Token(cursor).text);
        } else if (key.is("InspectionLogMaxLength")) {
            m_inspectionLogMaxLength = readInt(cursor);
        } else if (key.is("IsRemoteFileSystem")) {
            m_isRemoteFileSystem = Token(cursor).is("TRUE") ? 1 : 0;
        } else if (key.is("CurrentGain")) {
            m_currentGain = readInt(cursor);
        } else if (key.is("CurrentExposure")) {
            m_currentExposure = readInt(cursor);
        } else if (key.is("DAC_FINE")) {
            m_dacFine = readInt(cursor);
        } else if (key.is("CurrentADJFOV")) {
            // Each readInt moves the cursor on, so the four statements must stay in the order in
            // which the writer prints the sides.
            m_currentFov.left = readInt(cursor);
            m_currentFov.top = readInt(cursor);
            m_currentFov.right = readInt(cursor);
            m_currentFov.bottom = readInt(cursor);
            // The converter keeps its own copy of the image corner, so it is updated along with
            // the field of view.
            m_rwcConverter.setImageUpperLeft(m_currentFov.left, m_currentFov.top);
        } else if (key.is("CurrentNTSCZoomLevel")) {
            value = readInt(cursor);
            m_ntscZoomLevel = (value < -2 || value > 2) ? NTSC_ZOOM_LEVEL_NONE : value;
        } else if (key.is("NtscOverlayEnable")) {
            // Only the word FALSE turns the overlay off; any other word, misspelt ones included,
            // turns it on.
            std::atomic_ref<int32_t>(m_ntscOverlayEnable).store(Token(cursor).is("FALSE") ? 0 : 1);
        } else if (key.is("Units")) {
            m_rwcConverter.setUnit(
                UnitManager::getInstance()->getUnitByID(static_cast<uint32_t>(readInt(cursor))));
        } else if (key.is("ConvApplyTo")) {
            m_rwcConverter.setApplyToOffsetsAndLocations(readInt(cursor) == 1);
        } else if (key.is("ConvNumDecimals")) {
            m_rwcConverter.setNumDecimalPlaces(readInt(cursor));
        } else if (const int point = keyIndex(key, kConvPointKeys); point >= 0) {
            conv.points[point] = static_cast<float>(readReal(cursor));
            // One bit per key, so a repeated key cannot pass for a missing one: ConvP1RX has index
            // 2 and sets bit value 4 however often it appears.
            conv.pointsRead |= 1u << point;
        } else if (key.is("ConvReflect")) {
            conv.reflect = readInt(cursor) != 0;
            conv.reflectRead = true;
        } else if (key.is("ConvUnitMeasure")) {
            const float count = static_cast<float>(readReal(cursor));
            // Counts that follow a calibration key are read but dropped. Counts that come before
            // one are kept here and ruled out by the same test after the section.
            if (!conv.calibrationKeySeen()) {
                conv.unitCount = count;
                conv.unitCountRead = true;
            }
        } else if (key.is("ConvPixelMeasure")) {
            const float count = static_cast<float>(readReal(cursor));
            if (!conv.calibrationKeySeen()) {
                conv.pixelCount = count;
                conv.pixelCountRead = true;
            }
        } else if (key.is("PlcProtocol")) {
            m_plcProtocol = readInt(cursor);
        } else if (key.is("Plc32BitFormat")) {
            m_plc32BitFormat = readInt(cursor);
        } else if (key.is("EIPStringByteOrderLowHigh")) {
            m_eipStringByteOrderLowHigh = enabledValue(Token(cursor).text);
        } else if (key.is("CameraHeadSpeed")) {
            m_cameraHeadSpeedHigh = Token(cursor).is("HIGH") ? 1 : 0;
        } else if (key.is("WhiteBalance")) {
            // A braced list is evaluated from left to right, which function arguments would not
            // guarantee; the three numbers thus land in the order of the line.
            const int32_t values[3] = {readInt(cursor), readInt(cursor), readInt(cursor)};
            // The cast to unsigned lets one comparison reject negative values too: -1 becomes
            // 4294967295. One bad value refuses the whole line, so old and new components are not
            // mixed.
            if (static_cast<uint32_t>(values[0]) > 255 || static_cast<uint32_t>(values[1]) > 255 ||
                static_cast<uint32_t>(values[2]) > 255) {
                conPrintf(
                    "LMSXFileIO ERROR - Invalid white balance values in lmsx.cam (%d %d %d) \n",
                    static_cast<int>(values[0]), static_cast<int>(values[1]),
                    static_cast<int>(values[2]));
            } else {
                for (int i = 0; i < 3; ++i) {
                    m_whiteBalance[i] = static_cast<uint32_t>(values[i]);
                }
                // Set only for a valid line; it is what keeps ApplyFactoryDefaults from copying
                // the factory white balance over these values.
                m_whiteBalanceRead = 1;
            }
        }
    });
    // Without a proper section end the collected conversion keys may be incomplete, so none is
    // applied. Settings stored directly while reading stay, and the result is still 1.
    if (!ended) {
        return 1;
    }
    // Scaling and point calibration exclude each other. Both wait until here, when unit, decimals
    // and image corner have been passed to the converter whatever the order of the lines.
    if (!conv.calibrationKeySeen() && conv.unitCountRead && conv.pixelCountRead) {
        if (m_rwcConverter.setScaling(conv.unitCount, conv.pixelCount) != 0) {
            conPrintf(
                "An error occurred while configuring scaling in the RWC converter from "
                "LMSXFileIO.\n");
        }
    }
    // 0xFF means all eight point bits are set. With seven points, or without ConvReflect, neither
    // this call nor the scaling above is made, and the converter keeps the transform it had.
    if (conv.pointsRead == 0xFFu && conv.reflectRead) {
        const float* p = conv.points;
        if (m_rwcConverter.setRwcViaNativeImagerCoords(p[0], p[1], p[2], p[3], p[4], p[5], p[6],
                                                       p[7], conv.reflect) != 0) {
            conPrintf(
                "An error occurred while configuring conversion points in the RWC converter "
                "from LMSXFileIO.\n");
        }
    }
    return 1;
}

// --- CameraConfig ---

int LMSXFileIO::FileIO_CameraConfig(int direction, FILE* stream)
{
    if (direction == FILEIO_WRITE) {
        writeSectionStart(stream, "CameraConfig");
        // Two decimals are kept, so a finer value changes over a save and a load: 12.346 is
        // written as 12.35 and read as that.
        std::fprintf(stream, "\t%s\t\t\t%0.2f\n", "FOVWidth", m_fovWidth);
        std::fprintf(stream, "\t%s\t\t\t%0.2f\n", "FOVHeight", m_fovHeight);
        std::fprintf(stream, "\t%s\t\t\t%0.2f\n", "LineSpeed", m_lineSpeed);
        std::fprintf(stream, "\t%s\t\t%d\n", "MaxPixelWidth", static_cast<int>(m_maxPixelWidth));
        std::fprintf(stream, "\t%s\t\t%d\n", "MaxPixelHeight", static_cast<int>(m_maxPixelHeight));
        std::fprintf(stream, "\t%s\t\t%d\n", "HwMinExposureTime",
                     static_cast<int>(m_hwMinExposureTime));
        std::fprintf(stream, "\t%s\t\t%d\n", "HwMaxExposureTime",
                     static_cast<int>(m_hwMaxExposureTime));
        std::fprintf(stream, "\t%s\t%d\n", "HwMinGainPercentage",
                     static_cast<int>(m_hwMinGainPercentage));
        std::fprintf(stream, "\t%s\t%d\n", "HwMaxGainPercentage",
                     static_cast<int>(m_hwMaxGainPercentage));
        std::fprintf(stream, "\t%s\t\t\t%s\n", "LogLevel",
                     wordOf(m_msgLogLevel, kLogLevels, "NONE"));
        std::fprintf(stream, "\t%s\t\t\t%s\n", "LogLocation",
                     wordOf(m_msgLogLocation, kLogLocations, "NONE"));
        std::fprintf(stream, "\t%s\t\t%d\n", "NTSCHoldTime", static_cast<int>(m_ntscHoldTime));
        std::fprintf(stream, "\t%s\t\t%s\n", "CompressionType",
                     wordOf(m_compressType, kCompressTypes, "NONE"));
        std::fprintf(stream, "\t%s\t\t%d\n", "CompressionLevel", static_cast<int>(m_compressLevel));
        std::fprintf(stream, "\t%s\t\t%s\n", "ExternalStrobe",
                     wordOf(m_externalStrobe, kStrobeFunctions, "IMAGE_DEPENDENT"));
        // The line is left out when there is no previous imager. A load then finds no key and
        // leaves m_previousImager as it is.
        if (m_previousImager != LMSX_INVALID_IMAGER) {
            char* imager = asImagerString(m_previousImager);
            // An empty text means a type outside the name table; writing it would produce a key
            // without a value.
            if (imager != nullptr && imager[0] != '\0') {
                std::fprintf(stream, "\t%s\t\t%s\n", "PreviousImager", imager);
            }
            // asImagerString hands over ownership of the array, and delete[] accepts the null it
            // may return, so the release stands outside the check.
            delete[] imager;
        }
        writeSectionEnd(stream);
        return 1;
    }
    // Numbers are stored as read, without a range check or a comparison of minimum and maximum;
    // code using these settings cannot assume such limits from the load.
    readSection(stream, [this](const Token& key, const char*& cursor) {
        if (key.is("FOVWidth")) {
            m_fovWidth = readReal(cursor);
        } else if (key.is("FOVHeight")) {
            m_fovHeight = readReal(cursor);
        } else if (key.is("LineSpeed")) {
            m_lineSpeed = readReal(cursor);
        } else if (key.is("MaxPixelWidth")) {
            m_maxPixelWidth = readInt(cursor);
        } else if (key.is("MaxPixelHeight")) {
            m_maxPixelHeight = readInt(cursor);
        } else if (key.is("HwMinExposureTime")) {
            m_hwMinExposureTime = readInt(cursor);
        } else if (key.is("HwMaxExposureTime")) {
            m_hwMaxExposureTime = readInt(cursor);
        } else if (key.is("HwMinGainPercentage")) {
            m_hwMinGainPercentage = readInt(cursor);
        } else if (key.is("HwMaxGainPercentage")) {
            m_hwMaxGainPercentage = readInt(cursor);
        } else if (key.is("LogLevel")) {
            m_msgLogLevel = valueOr(Token(cursor).text, kLogLevels, FILEIO_LOG_NONE);
        } else if (key.is("LogLocation")) {
            m_msgLogLocation = valueOr(Token(cursor).text, kLogLocations, FILEIO_LOG_LOCATION_NONE);
        } else if (key.is("NTSCHoldTime")) {
            m_ntscHoldTime = readInt(cursor);
        } else if (key.is("CompressionType")) {
            m_compressType = valueOr(Token(cursor).text, kCompressTypes, FILEIO_COMPRESS_NONE);
        } else if (key.is("CompressionLevel")) {
            m_compressLevel = readInt(cursor);
        } else if (key.is("ExternalStrobe")) {
            m_externalStrobe = static_cast<EXTERNAL_STROBE_FUNCTION>(
                valueOr(Token(cursor).text, kStrobeFunctions, STROBE_IMAGE_DEPENDENT));
        } else if (key.is("PreviousImager")) {
            // A name not in the table sets LMSX_INVALID_IMAGER, and the next save then leaves the
            // line out.
            m_previousImager = asImagerEnum(Token(cursor).text);
        }
    });
    return 1;
}

}  // namespace lmsx
