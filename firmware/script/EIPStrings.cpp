// The string regions of the fieldbus input data.
#include "script/EIPStrings.h"

#include <mutex>

#include "vxworks/recordedMutex.h"

namespace lmsx {

namespace {

// Held for both making and deleting the instance, so two first callers cannot each create one.
RecordedMutex g_instanceLock;
EIPStrings* g_instance = nullptr;

}  // namespace

EIPStrings* EIPStrings::getInstance()
{
    const std::lock_guard<RecordedMutex> hold(g_instanceLock);
    if (g_instance == nullptr) {
        g_instance = new EIPStrings();
    }
    return g_instance;
}

void EIPStrings::destroyInstance()
{
    const std::lock_guard<RecordedMutex> hold(g_instanceLock);
    delete g_instance;
    // Cleared so that the next getInstance builds a new instance instead of returning the deleted
    // one.
    g_instance = nullptr;
}

// Values follow the field order of Region. Each offset is the previous offset plus the previous
// size, such as 100 + 100 = 200 for the third region, whose mask starts at 200 + 24 = 224.
// Changing a size therefore moves all later regions.
EIPStrings::EIPStrings()
    : m_regions{
          {100, 98, 50, 48, 0, 50, "string_region_1"},
          {100, 98, 50, 48, 100, 150, "string_region_2"},
          {50, 48, 24, 22, 200, 224, "string_region_3"},
          {50, 48, 24, 22, 250, 274, "string_region_4"},
          {50, 48, 24, 22, 300, 324, "string_region_5"},
          {50, 48, 24, 22, 350, 374, "string_region_6"},
      }
{
}

const EIPStrings::Region* EIPStrings::region(int index) const
{
    return index >= 0 && index < REGION_COUNT ? &m_regions[index] : nullptr;
}

// The pointer to member lets the numeric getters share one range check.
int EIPStrings::field(int index, int32_t Region::*member) const
{
    const Region* r = region(index);
    return r != nullptr ? r->*member : -1;
}

int EIPStrings::getNumberEIPRegions() const
{
    return REGION_COUNT;
}

int EIPStrings::getEIPRegionSize(int index) const
{
    return field(index, &Region::size);
}

int EIPStrings::getEIPRegionStrlen(int index) const
{
    return field(index, &Region::strlen);
}

int EIPStrings::getEIPRegionMaskSize(int index) const
{
    return field(index, &Region::maskSize);
}

int EIPStrings::getEIPRegionMaskStrlen(int index) const
{
    return field(index, &Region::maskStrlen);
}

int EIPStrings::getEIPRegionOffset(int index) const
{
    return field(index, &Region::offset);
}

int EIPStrings::getEIPRegionMaskOffset(int index) const
{
    return field(index, &Region::maskOffset);
}

const char* EIPStrings::getEIPRegionTCLString(int index) const
{
    const Region* r = region(index);
    return r != nullptr ? r->name : nullptr;
}

// Identifiers 9 and 23 both give index 2. The -1 for other identifiers can go straight to the
// getters, which answer it with -1 or null.
int EIPStrings::mapEIPRegionIdToNumber(int id) const
{
    // Two identifier ranges select the same six regions.
    if (id >= 7 && id <= 12) {
        return id - 7;
    }
    if (id >= 21 && id <= 26) {
        return id - 21;
    }
    return -1;
}

}  // namespace lmsx
