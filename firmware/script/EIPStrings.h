#pragma once
// Where the six string inputs that a fieldbus master can write lie in the
// string part of the sensor's fieldbus input data: size, usable length,
// byte offset and the matching mask area of each, and the script names and
// input identifiers that select them.
// Plain C++: the updater compiles it too.
#include <cstdint>

namespace lmsx {

class EIPStrings {
public:
    // The shared instance, made on first use; destroyInstance deletes it and
    // the next getInstance makes a new one. Neither may race a user of the
    // instance.
    static EIPStrings* getInstance();
    static void destroyInstance();

    int getNumberEIPRegions() const;
    // The fields of region index (0-5); -1 for any other index.
    int getEIPRegionSize(int index) const;
    int getEIPRegionStrlen(int index) const;
    int getEIPRegionMaskSize(int index) const;
    int getEIPRegionMaskStrlen(int index) const;
    int getEIPRegionOffset(int index) const;
    int getEIPRegionMaskOffset(int index) const;
    // The region's script name ("string_region_1" ...); null for any other index.
    const char* getEIPRegionTCLString(int index) const;
    // The region of a string input identifier (7-12 or 21-26); -1 for any other.
    int mapEIPRegionIdToNumber(int id) const;

    static constexpr int REGION_COUNT = 6;

    struct Region {
        int32_t size;        // bytes
        int32_t strlen;      // usable string length: size - 2
        int32_t maskSize;    // bytes
        int32_t maskStrlen;  // usable mask length: mask size - 2
        int32_t offset;      // bytes into the string input data
        int32_t maskOffset;  // offset + mask size
        const char* name;    // script name
    };

private:
    EIPStrings();
    const Region* region(int index) const;
    // A field of region index, or -1.
    int field(int index, int32_t Region::*member) const;

    Region m_regions[REGION_COUNT];
};

}  // namespace lmsx
