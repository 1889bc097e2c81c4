#pragma once
// The Micron MT9V022 752 x 480 CMOS drivers of both lines: the gain and
// exposure setters they share. A head supplies its register transport
// (loadRegister), its row timing and how a window change is flushed.
#include "hal/Imager.h"

namespace lmsx {

class Mt9v022Imager : public Imager {
public:
    int setGain(unsigned int gain) override;
    int setExposureTime(unsigned int us) override;

protected:
    // The 752 x 480 array and the exposure range of the head's row timing.
    Mt9v022Imager(float rowTime, float exposureOffset);

    // Writes the fixed set-up, then the current gain and exposure.
    void loadSetUp();

    // Makes the imager take new register values at the next frame.
    virtual void flushWindow() = 0;

private:
    const float m_rowTime;
    const float m_exposureOffset;
};

}  // namespace lmsx
