#pragma once
// Union-find over the indices 0 .. n-1, with union by rank and path
// compression. Indices are not range-checked.
#include <cstdint>
#include <vector>

namespace lmsx {

class DisjointSetForest {
public:
    // n elements, each its own tree.
    explicit DisjointSetForest(uint32_t elementCount);

    // Every element its own root again: parents -1, ranks 0.
    void reset();
    // The root of the element's tree; every element on the way is hung
    // directly below the root.
    int32_t getRootIndex(int32_t index);
    // Unites the two elements' trees (the lower-ranked root goes below the
    // other; on equal ranks b's root goes below a's) and returns the root.
    int32_t connect(int32_t a, int32_t b);
    // Sets the element's parent without any test; the caller keeps the
    // structure a forest (a cycle would make getRootIndex loop).
    void connectDirectly(int32_t index, int32_t parent);

    uint32_t getElementCount() const { return myElementCount; }

private:
    bool isRoot(int32_t index) const;

    uint32_t myElementCount;
    std::vector<int32_t> myParents;  // -1: no parent
    std::vector<uint8_t> myRanks;
};

}  // namespace lmsx
