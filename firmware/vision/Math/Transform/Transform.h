/*
 * Lets callers map points forwards and back through one interface without knowing the kind of
 * transform behind it.
 */
#pragma once
// General plane transforms: the abstract Transform and the identity.
#include "vision/Math/FloatCartesianPoint.h"

namespace lmsx {

class Transform {
public:
    // Virtual, so that deleting through a Transform pointer also runs the derived destructor.
    virtual ~Transform() = 0;
    // Ask this before applyReverse: when it is false, an AffineTransform may hold infinities or
    // NaN in its reverse matrix.
    virtual bool isReversible() const = 0;
    virtual bool isUnity() const = 0;
    virtual FloatCartesianPoint apply(const FloatCartesianPoint& p) const = 0;
    virtual FloatCartesianPoint applyReverse(const FloatCartesianPoint& p) const = 0;
    virtual void printSummary() const = 0;
};

class UnityTransform : public Transform {
public:
    ~UnityTransform() override = default;
    bool isReversible() const override { return true; }
    bool isUnity() const override { return true; }
    FloatCartesianPoint apply(const FloatCartesianPoint& p) const override { return p; }
    FloatCartesianPoint applyReverse(const FloatCartesianPoint& p) const override { return p; }
    // "UnityTransform\n"
    void printSummary() const override;
};

}  // namespace lmsx
