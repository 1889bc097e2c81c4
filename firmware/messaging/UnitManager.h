#pragma once
// The fixed list of length units that real-world values are shown in. A unit
// is only a label (id, name, abbreviation); how many units make a pixel is the
// business of the converters. Plain C++: the updater compiles it too.
#include <cstdint>

namespace lmsx {

class Unit {
public:
    Unit(uint32_t id, const char* name, const char* abbreviation)
        : m_id(id), m_name(name), m_abbreviation(abbreviation)
    {
    }

    uint32_t getID() const { return m_id; }
    const char* getName() const { return m_name; }
    const char* getAbbreviation() const { return m_abbreviation; }

private:
    uint32_t m_id;  // equal to the unit's slot in the list
    const char* m_name;
    const char* m_abbreviation;
};

// Slot order of the list, which is also each unit's id.
enum UnitId : uint32_t {
    UNIT_PIXELS = 0,
    UNIT_INCHES = 1,
    UNIT_FEET = 2,
    UNIT_YARDS = 3,
    UNIT_MILLIMETERS = 4,
    UNIT_CENTIMETERS = 5,
    UNIT_METERS = 6,
    UNIT_MICRONS = 7,
    UNIT_MILS = 8,
};

class UnitManager {
public:
    // The list, built on first use. Callers keep pointers to its units, so it
    // lives until destroyInstance.
    static UnitManager* getInstance();
    // Deletes the list; a later getInstance builds a new one. Only for tests
    // and shut-down: pointers to the old units become invalid.
    static void destroyInstance();

    // The unit in that slot; an id at or beyond the count prints a console
    // message and gives the pixels unit.
    const Unit* getUnitByID(uint32_t id) const;
    // The first unit whose full name (not abbreviation) equals the text
    // exactly; the pixels unit when none does or the text is null.
    const Unit* getUnitByName(const char* name) const;
    const Unit* getPixelsUnit() const;
    uint32_t getCount() const { return m_count; }

    UnitManager(const UnitManager&) = delete;
    UnitManager& operator=(const UnitManager&) = delete;

private:
    UnitManager();
    ~UnitManager();

    uint32_t m_count;
    Unit** m_units;
};

}  // namespace lmsx
