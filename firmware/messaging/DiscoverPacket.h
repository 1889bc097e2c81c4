#pragma once
// DiscoverPacket: the 500-byte UDP datagram (port 19990) with which PCs find
// sensors and give them their network identity. Shared with the updater, so
// it uses the C library alone.
//
// Wire image: bytes 0-3 the magic "MRV2", 4-7 the type's four letters, 8-11 a
// request word (big-endian; a reply copies its request's), then from byte 12
// the text: key=value pairs, each ended by a comma, then a zero byte. In a
// value a backslash precedes every comma and backslash.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lmsx {

class DiscoverPacket {
public:
    static constexpr size_t kPacketSize = 500;
    static constexpr size_t kTextOffset = 12;
    static constexpr size_t kTextSize = kPacketSize - kTextOffset;
    static constexpr uint32_t kMagic = 0x4D525632;  // "MRV2"
    // Received IP, NetMask, Gateway, Mode and MAC values are read through a
    // buffer of this size (longer ones are cut).
    static constexpr size_t kWorkSize = 32;

    // The type word: the big-endian word of the four letters.
    enum MessageType : uint32_t {
        DISC = 0x44495343,  // discovery request from a PC
        RPLY = 0x52504C59,  // a sensor's description
        SETY = 0x53455459,  // set name and addresses of the sensor with the MAC
        FDIP = 0x46444950,  // ask the sensor with the MAC for a usable address
        GTIP = 0x47544950,  // the sensor's answer to FDIP
    };

    enum Mode : int {
        MODE_IDLE = 4,
        MODE_INSPECT = 8,
        MODE_TEACH = 15,
        MODE_EVALUATE = 16,
    };

    // Magic, type, request word 0 and an empty text; empty strings, in use 0,
    // mode idle, system error 0, MAC and addresses 0.
    explicit DiscoverPacket(MessageType type);
    // A received datagram: the first min(count, 500) bytes, the rest zero.
    // Every field is parsed from the text; a missing key gives the empty
    // string, 0 or mode idle, and values longer than their field are cut.
    // Magic and type are not checked: the caller tests getMessageType().
    DiscoverPacket(const void* bytes, size_t count);
    ~DiscoverPacket();

    // Writes the text for the packet's type and returns the 500-byte image,
    // valid while the packet lives; the caller sends all 500 bytes. A reply
    // writes ProductID, Version, InUse, Inspection, Mode, SystemError, then
    // every type Name, MAC, IP, NetMask, Gateway. When the escaped strings do
    // not fit, each is cut to its field's length (39, 19, 79 and 79 bytes as
    // written), which always fits.
    const uint8_t* getSerialized();

    uint32_t getMessageType() const;
    uint32_t getRequestWord() const;
    void setRequestWord(uint32_t request);

    // True when the six MAC bytes are equal.
    bool SharesMac(const DiscoverPacket& other) const;
    // Orders by IP as an unsigned number, so that found sensors sort by address.
    bool operator<(const DiscoverPacket& other) const;
    // Every field but the wire image equal (strings as text, MAC by bytes).
    bool IsEqual(const DiscoverPacket& other) const;

    // Appends key=value, (value escaped) at position, followed by a zero byte
    // on which position is left; never writes at or beyond end. A value whose
    // escaped form would pass valueLimit bytes is cut before the escape that
    // would pass it. When the pair and its zero do not fit before end, nothing
    // is written and the result is false.
    static bool addParameterToString(char*& position, const char* end, const char* key, std::string_view value,
                                     size_t valueLimit = SIZE_MAX);
    // The value printed with "%d".
    static bool addParameterToString(char*& position, const char* end, const char* key, int value);

    // Reads the value of the first pair whose text begins with key from the
    // first textSize bytes of text into value (at most valueSize - 1
    // characters, then a zero byte). The text ends at a zero byte, at
    // textSize, or at a backslash with nothing after it. A missing key gives
    // the empty string.
    static void getParameterFromString(const char* text, size_t textSize, const char* key, char* value,
                                       size_t valueSize);
    // True when the value, read as a decimal number, is not 0.
    static bool getParameterFromString(const char* text, size_t textSize, const char* key);

    // The wire image.
    uint8_t packet[kPacketSize];
    char name[40];
    char productId[20];
    char version[80];
    int inUse;  // 1 while a PC is connected to the command port
    char inspection[80];
    int mode;  // a Mode; any other value is written as idle
    int systemError;
    uint8_t mac[6];
    // Addresses as numbers with the first dotted part in the top byte (the
    // big-endian word of the address); written as signed decimals.
    uint32_t ip;
    uint32_t netMask;
    uint32_t gateway;

private:
    // Writes the text; with capStrings each string is cut to its field.
    // False when a pair did not fit.
    bool writeText(bool capStrings);
    void parseText();
};

}  // namespace lmsx
