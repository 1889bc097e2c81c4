#pragma once
// What the string tool reads of a barcode tool: the symbols of its last
// run in reading order. The barcode tool provides it.
#include "script/BarcodeToolData.h"

namespace lmsx {

class BarcodeResultsSource {
public:
    virtual ~BarcodeResultsSource() = default;
    virtual int GetNumberOfSymbols() const = 0;
    // Symbol i (0-based) for 0 <= i < GetNumberOfSymbols().
    virtual const BarcodeToolData* GetSymbol(int i) const = 0;
};

}  // namespace lmsx
