/*
 * Keeps a forest in two parallel arrays, one of parents and one of ranks. connect finds both roots
 * through getRootIndex, which shortens the path it has just walked, and then links one root below
 * the other, so ranks are compared between roots only.
 */
#include "vision/Utility/DisjointSetForest.h"

namespace lmsx {

DisjointSetForest::DisjointSetForest(uint32_t elementCount)
    : myElementCount(elementCount), myParents(elementCount), myRanks(elementCount)
{
    reset();
}

void DisjointSetForest::reset()
{
    for (int32_t& parent : myParents)
        parent = -1;
    for (uint8_t& rank : myRanks)
        rank = 0;
}

bool DisjointSetForest::isRoot(int32_t index) const
{
    // An element that is its own parent also counts as a root, so connectDirectly(i, i) ends a
    // path at i.
    const int32_t parent = myParents[index];
    return parent == -1 || parent == index;
}

int32_t DisjointSetForest::getRootIndex(int32_t index)
{
    int32_t root = index;
    while (!isRoot(root))
        root = myParents[root];
    while (index != root) {
        // Read before the overwrite, or the rest of the path would be lost.
        const int32_t next = myParents[index];
        myParents[index] = root;
        index = next;
    }
    return root;
}

int32_t DisjointSetForest::connect(int32_t a, int32_t b)
{
    const int32_t ra = getRootIndex(a);
    const int32_t rb = getRootIndex(b);
    if (ra == rb)
        return ra;
    if (myRanks[ra] > myRanks[rb]) {
        myParents[rb] = ra;
        return ra;
    }
    if (myRanks[ra] < myRanks[rb]) {
        myParents[ra] = rb;
        return rb;
    }
    myParents[rb] = ra;
    ++myRanks[ra];
    return ra;
}

void DisjointSetForest::connectDirectly(int32_t index, int32_t parent)
{
    myParents[index] = parent;
}

}  // namespace lmsx
