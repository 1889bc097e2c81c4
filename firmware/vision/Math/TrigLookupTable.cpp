#include "vision/Math/TrigLookupTable.h"

#include <cmath>
#include <mutex>

namespace lmsx {

TrigLookupTable* TrigLookupTable::ourInstance = nullptr;

TrigLookupTable* TrigLookupTable::getInstance()
{
    // Two tasks asking at once must still get one table.
    static std::once_flag built;
    std::call_once(built, [] { ourInstance = new TrigLookupTable(); });
    return ourInstance;
}

TrigLookupTable::TrigLookupTable()
    : mySinTable(new float[TABLE_SIZE]), myCosTable(new float[TABLE_SIZE])
{
    mySinTable[ZERO_INDEX] = std::sin(0.0f);
    myCosTable[ZERO_INDEX] = std::cos(0.0f);
    // The angles accumulate single-precision rounding step by step, outwards
    // from 0, and are not exact multiples of 0.001.
    float theta = 0.0f;
    for (int k = ZERO_INDEX - 1; k >= 0; --k) {
        theta = static_cast<float>(static_cast<double>(theta) - 0.001);
        mySinTable[k] = std::sin(theta);
        myCosTable[k] = std::cos(theta);
    }
    theta = 0.0f;
    for (int k = ZERO_INDEX + 1; k < TABLE_SIZE; ++k) {
        theta = static_cast<float>(static_cast<double>(theta) + 0.001);
        mySinTable[k] = std::sin(theta);
        myCosTable[k] = std::cos(theta);
    }
}

TrigLookupTable::~TrigLookupTable()
{
    delete[] mySinTable;
    delete[] myCosTable;
}

}  // namespace lmsx
