// The unit list.
#include "messaging/UnitManager.h"

#include <cstring>
#include <mutex>

#include "messaging/SharedConsole.h"

namespace lmsx {

namespace {

// Builds one shared list of units from a fixed table and hands out pointers into it. getInstance
// creates the list under a lock and returns the same one until destroyInstance deletes it. The
// lookups take no lock, since the list does not change once constructed, and they fall back to the
// pixels unit when nothing matches.
struct UnitText {
    const char* name;
    const char* abbreviation;
};

// The row number becomes the unit's id and must match UnitId: row 6 is meters, as UNIT_METERS is
// 6. A new row needs its enumerator at the same position.
constexpr UnitText kUnits[] = {
    {"pixels", "px"}, {"inches", "in"},      {"feet", "ft"},
    {"yards", "yd"},  {"millimeters", "mm"}, {"centimeters", "cm"},
    {"meters", "m"},  {"microns", "u"},      {"mils", "mil"},
};
constexpr uint32_t kUnitCount = sizeof(kUnits) / sizeof(kUnits[0]);

// The list is meant to be built before tasks run; the lock only makes a
// first use from two tasks at once harmless.
std::mutex g_instanceLock;
UnitManager* g_instance = nullptr;

}  // namespace

UnitManager* UnitManager::getInstance()
{
    std::lock_guard<std::mutex> lock(g_instanceLock);
    if (g_instance == nullptr) {
        g_instance = new UnitManager();
    }
    return g_instance;
}

void UnitManager::destroyInstance()
{
    std::lock_guard<std::mutex> lock(g_instanceLock);
    delete g_instance;
    // Without this reset the next getInstance would return the deleted list.
    g_instance = nullptr;
}

UnitManager::UnitManager() : m_count(kUnitCount), m_units(new Unit*[kUnitCount])
{
    for (uint32_t slot = 0; slot < m_count; ++slot) {
        m_units[slot] = new Unit(slot, kUnits[slot].name, kUnits[slot].abbreviation);
    }
    for (uint32_t slot = 0; slot < m_count; ++slot) {
        if (m_units[slot]->getID() != slot) {
            sharedPrintf("WARNING: There is an error in the UnitManager's ");
            sharedPrintf("internal list of Units.  The Unit in slot ");
            sharedPrintf("%d has ID %d\n", static_cast<int>(slot),
                         static_cast<int>(m_units[slot]->getID()));
        }
    }
}

UnitManager::~UnitManager()
{
    for (uint32_t slot = 0; slot < m_count; ++slot) {
        delete m_units[slot];
    }
    delete[] m_units;
}

const Unit* UnitManager::getUnitByID(uint32_t id) const
{
    if (id >= m_count) {
        sharedPrintf("Call to UnitManager.getUnitByID requested bogus Unit ID %d\n",
                     static_cast<int>(id));
        return getPixelsUnit();
    }
    return m_units[id];
}

const Unit* UnitManager::getUnitByName(const char* name) const
{
    // strcmp must not be given a null pointer, so a null name goes straight to the fallback.
    if (name != nullptr) {
        for (uint32_t slot = 0; slot < m_count; ++slot) {
            if (std::strcmp(m_units[slot]->getName(), name) == 0) {
                return m_units[slot];
            }
        }
    }
    return getPixelsUnit();
}

const Unit* UnitManager::getPixelsUnit() const { return m_units[UNIT_PIXELS]; }

}  // namespace lmsx
