// The processor's four-channel DMA controller.
#include "sensorhw/DmaController.h"

#include <cstring>

#include "sensorhw/BusMap.h"

namespace sensorhw {

namespace {

constexpr uint32_t kEnable = 0x80000000;
constexpr uint32_t kDestinationIncrement = 0x02000000;
constexpr uint32_t kSourceIncrement = 0x01000000;
constexpr uint32_t kTerminalCount = 0x80000000;
constexpr uint32_t kError = 0x00800000;
constexpr uint32_t kBusy = 0x800;

uint32_t unitBytes(uint32_t control) { return 1u << ((control >> 26) & 3); }

}  // namespace

bool DmaController::owns(uint32_t dcr)
{
    return dcr == dcr::kDmaSr ||
           (dcr >= dcr::kDma0Cr0 && dcr < dcr::kDma0Cr0 + dcr::kDmaChannels * dcr::kDmaChannelStride &&
            (dcr - dcr::kDma0Cr0) % dcr::kDmaChannelStride <= dcr::kDmaSource);
}

uint32_t DmaController::read(uint32_t dcr) const
{
    if (dcr == dcr::kDmaSr) {
        uint32_t busy = 0;
        for (int k = 0; k < 4; ++k) {
            if (channels_[k].control & kEnable) {
                busy |= kBusy >> k;
            }
        }
        return status_ | busy;
    }
    if (!owns(dcr)) {
        return 0;
    }
    const Channel& c = channels_[(dcr - dcr::kDma0Cr0) / dcr::kDmaChannelStride];
    switch ((dcr - dcr::kDma0Cr0) % dcr::kDmaChannelStride) {
    case 0:
        return c.control;
    case dcr::kDmaCount:
        return c.count;
    case dcr::kDmaDestination:
        return c.destination;
    default:
        return c.source;
    }
}

void DmaController::write(uint32_t dcr, uint32_t value)
{
    if (dcr == dcr::kDmaSr) {
        status_ &= ~value;
        return;
    }
    if (!owns(dcr)) {
        return;
    }
    const int k = static_cast<int>((dcr - dcr::kDma0Cr0) / dcr::kDmaChannelStride);
    Channel& c = channels_[k];
    switch ((dcr - dcr::kDma0Cr0) % dcr::kDmaChannelStride) {
    case 0:
        c.control = value;
        if (value & kEnable) {
            transfers_.push_back(Transfer{k, value, c.destination, c.source, c.count});
            if (!stalled_) {
                run(k);
            }
        }
        break;
    case dcr::kDmaCount:
        c.count = value;
        break;
    case dcr::kDmaDestination:
        c.destination = value;
        break;
    default:
        c.source = value;
        break;
    }
}

void DmaController::run(int k)
{
    Channel& c = channels_[k];
    const uint32_t unit = unitBytes(c.control);
    const size_t bytes = static_cast<size_t>(c.count) * unit;
    bool ok = true;
    if (bytes > 0) {
        uint8_t* source = bus_.host(c.source, (c.control & kSourceIncrement) ? bytes : unit);
        if (c.control & kDestinationIncrement) {
            uint8_t* destination = bus_.host(c.destination, bytes);
            ok = source != nullptr && destination != nullptr && (c.control & kSourceIncrement);
            if (ok) {
                std::memmove(destination, source, bytes);
            }
        } else {
            // A fixed destination takes 32-bit words, one register write each.
            ok = source != nullptr && unit == 4 && (c.control & kSourceIncrement);
            for (uint32_t i = 0; ok && i < c.count; ++i) {
                uint32_t word = 0;
                std::memcpy(&word, source + i * 4u, 4);
                bus_.writeWord(c.destination, word);
            }
        }
    }
    c.control &= ~kEnable;
    status_ |= (ok ? kTerminalCount : kError) >> k;
}

void DmaController::setStalled(bool stalled)
{
    stalled_ = stalled;
    if (!stalled_) {
        for (int k = 0; k < 4; ++k) {
            if (channels_[k].control & kEnable) {
                run(k);
            }
        }
    }
}

void DmaController::reset()
{
    for (Channel& c : channels_) {
        c = Channel{};
    }
    status_ = 0;
    stalled_ = false;
    transfers_.clear();
}

}  // namespace sensorhw
