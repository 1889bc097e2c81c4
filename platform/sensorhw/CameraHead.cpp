// The Kestrel camera head on the head link.
#include "sensorhw/CameraHead.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

#include "sensorhw/BusMap.h"
#include "sensorhw/ImagerHead.h"
#include "sensorhw/SensorDevice.h"
#include "vxworks/ttyDev.h"

namespace sensorhw {

namespace {

// Plays a camera head towards the sensor over two paths. Control and GPIO lines reach lines(),
// which follows power, shifts in a design and reports the lock to SensorDevice; serial bytes reach
// serveLink(), which feeds the parser and gives whole frames to handle(). Both paths share the
// state under mutex_, and the running design decides through lockedLocked() whether the head
// answers. Neither path has any effect on the head until install() has plugged one. linkMutex_ is
// taken before mutex_, and mutex_ is released before SensorDevice is called.
constexpr uint32_t kHighSpeedLine = 1u << 11;
constexpr uint32_t kClockLine = 1u << 12;
constexpr uint32_t kDataLine = 1u << 13;
constexpr uint32_t kHeadInterface = 1u << 14;
constexpr uint32_t kHeadSupply = 0x00040000;

// Head register 10: table read mode and the pulse that restarts the reading.
constexpr uint8_t kProcessingRegister = 10;
constexpr uint16_t kTableReadMode = 0x10;
constexpr uint16_t kTableReadRestart = 0x20;
constexpr uint8_t kIdentification = 0x08;
constexpr uint8_t kTableByte = 0xFF;

constexpr const char* kMarkerPrefix = "LMSX-HEAD-DESIGN:";

const char* designName(CameraHead::Design design)
{
    switch (design) {
    case CameraHead::Design::Boot:
        return "HeadBoot";
    case CameraHead::Design::Ibis:
        return "HbIbis";
    case CameraHead::Design::Micron:
        return "HbMicron";
    case CameraHead::Design::SonyFast:
    case CameraHead::Design::SonySlow:
        return "HbSony";
    case CameraHead::Design::None:
        break;
    }
    return "";
}

// The semicolon closes the name, so that a marker cannot match the beginning of a longer name.
// Both Sony designs give the same text; only the bit order tells them apart in recognise().
std::string marker(CameraHead::Design design) { return std::string(kMarkerPrefix) + designName(design) + ";"; }

bool contains(const std::vector<uint8_t>& bytes, const std::string& text)
{
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// The image width stands for the imager family. A head that is neither 640 nor 752 wide gets the
// Ibis design in plugLocked().
bool isCcd(const ImagerHeadInfo& head) { return head.width == 640; }
bool isMicron(const ImagerHeadInfo& head) { return head.width == 752; }

}  // namespace

CameraHead& CameraHead::instance()
{
    // The head is never destroyed, because the detached link thread goes on using it until the
    // process ends.
    static CameraHead* head = new CameraHead();
    return *head;
}

std::vector<uint8_t> CameraHead::designImage(Design design, bool bitStream)
{
    std::vector<uint8_t> image;
    if (bitStream) {
        const char header[] = "\x00\x09head.ncd\x00";
        // The header holds zero bytes, so its length comes from sizeof; the 1 taken off is the
        // terminator the compiler adds, which leaves 11 bytes before the 0xFF.
        image.assign(header, header + sizeof header - 1);
        image.push_back(0xFF);
    }
    const std::string text = marker(design);
    image.insert(image.end(), text.begin(), text.end());
    // A body of some length, so that a load takes a few thousand clocks.
    for (int i = 0; i < 64; ++i) {
        image.push_back(static_cast<uint8_t>(i * 37));
    }
    return image;
}

void CameraHead::install(const ImagerHeadInfo* head)
{
    SensorDevice& device = SensorDevice::instance();
    if (head == nullptr || !head->kestrel) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Only the pointer is cleared. Plugging the same head again then counts as a new head,
            // since head_ no longer equals it, and plugLocked() resets the rest.
            head_ = nullptr;
        }
        device.setHeadLineObserver(nullptr);
        device.setLvdsLocked(true);
        return;
    }
    bool locked = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (head_ == head) {
            // Plugged again (the imager link after a driver was built): the head
            // keeps its state.
            locked = lockedLocked();
        } else {
            plugLocked(head);
        }
    }
    // The lock state was taken under mutex_ but is reported after its release, because the
    // device's observer, lines(), takes the same mutex.
    device.setLvdsLocked(locked);
    device.setHeadLineObserver([this](uint32_t control1, uint32_t gpio) { lines(control1, gpio); });
}

void CameraHead::plugLocked(const ImagerHeadInfo* head)
{
    head_ = head;
    // A CCD head holds no design of its own, so it runs nothing after power-on until one is
    // shifted in.
    persistent_ = isCcd(*head) ? Design::None : isMicron(*head) ? Design::Micron : Design::Ibis;
    version_ = head->version;
    bootId_ = head->bootId;
    running_ = Design::None;
    powered_ = false;
    highSpeed_ = false;
    control1_ = 0;
    bits_.clear();
    designLoads_ = 0;
    fpgaRegs_.fill(0);
    imagerRegs_.fill(0);
    boardRegs_.fill(0);
    tables_ = {};
    tableLoading_ = -1;
    tableCursor_ = 0;
    lattice_.clear();
    latticeIncoming_.clear();
    latticeOpen_ = false;
    latticeOverflow_ = false;
    latticeRefused_ = false;
    trace_.clear();
    parser_ = HeadLinkParser();
    // The link is opened once and kept for later heads. If that fails, fd_ stays negative, no
    // thread starts, and the next plug tries again. O_NONBLOCK is needed because serveLink() reads
    // until nothing is left.
    if (fd_ < 0 && ttyDevsCreate() == 0) {
        fd_ = ::open(ttyPeerPath(1).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    }
    if (fd_ >= 0) {
        // Bytes still queued from before the plug must not reach the new head's parser.
        tcflush(fd_, TCIOFLUSH);
    }
    if (fd_ >= 0 && !threadStarted_) {
        threadStarted_ = true;
        // The sensor's end lets the head catch up whenever it sends or looks
        // for an answer; the thread serves a sensor that only sends.
        ttySetPeerService(1, [this] { serveLink(); });
        std::thread([this] { linkThread(); }).detach();
    }
}

// The caller holds mutex_. Each design needs its own family and speed: a low-speed CCD head locks
// only under SonySlow with the speed line low, and under the boot design it never locks.
bool CameraHead::lockedLocked() const
{
    if (head_ == nullptr || !powered_) {
        return false;
    }
    switch (running_) {
    case Design::Boot:
        return highSpeed_ && !head_->lowSpeed;
    case Design::Ibis:
        return highSpeed_ && head_->fillFactory;
    case Design::Micron:
        return highSpeed_ && isMicron(*head_);
    case Design::SonyFast:
        return highSpeed_ && isCcd(*head_) && !head_->lowSpeed;
    case Design::SonySlow:
        return !highSpeed_ && isCcd(*head_) && head_->lowSpeed;
    case Design::None:
        break;
    }
    return false;
}

// Packs the bits in both orders, as the load does not say which one it uses. The arriving bits
// 0,0,1,1,0,0,1,0 give 0x4C ('L') with the first bit lowest and 0x32 with the first bit highest. A
// marker is found only if it starts at a multiple of 8 bits from the start of the load; up to 7
// bits left at the end are dropped.
CameraHead::Design CameraHead::recognise() const
{
    std::vector<uint8_t> lsbFirst;
    std::vector<uint8_t> msbFirst;
    for (size_t i = 0; i + 8 <= bits_.size(); i += 8) {
        uint8_t lsb = 0;
        uint8_t msb = 0;
        for (size_t b = 0; b < 8; ++b) {
            lsb = static_cast<uint8_t>(lsb | bits_[i + b] << b);
            msb = static_cast<uint8_t>(msb | bits_[i + b] << (7 - b));
        }
        lsbFirst.push_back(lsb);
        msbFirst.push_back(msb);
    }
    for (Design design : {Design::Boot, Design::Ibis, Design::Micron, Design::SonyFast}) {
        if (contains(lsbFirst, marker(design))) {
            return design;
        }
    }
    return contains(msbFirst, marker(Design::SonySlow)) ? Design::SonySlow : Design::None;
}

void CameraHead::lines(uint32_t control1, uint32_t gpio)
{
    bool locked = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (head_ == nullptr) {
            return;
        }
        const bool power = (gpio & kHeadSupply) != 0;
        // Only a change of the supply acts, so repeated GPIO writes do not restart the design. A
        // half-finished load is lost with either change.
        if (power != powered_) {
            powered_ = power;
            running_ = power ? persistent_ : Design::None;
            bits_.clear();
        }
        highSpeed_ = (control1 & kHighSpeedLine) != 0;
        const uint32_t previous = control1_;
        control1_ = control1;
        if ((control1 & kHeadInterface) == 0) {
            if ((previous & kHeadInterface) != 0) {
                bits_.clear();
            }
            // The clock edge is found by comparison with the previous control word, so writing the
            // same word twice shifts in one bit at most. Bits beyond 2097152 (256 KiB) are
            // ignored.
            if (powered_ && (previous & kClockLine) == 0 && (control1 & kClockLine) != 0 &&
                bits_.size() < kLatticeCapacity * 8) {
                bits_.push_back((control1 & kDataLine) != 0 ? 1 : 0);
            }
        } else if ((previous & kHeadInterface) == 0 && !bits_.empty()) {
            // A load without a known marker leaves the head with no running design, yet it counts
            // as a load. A pulse of the interface bit without any clocked bits keeps the running
            // design.
            running_ = recognise();
            ++designLoads_;
            bits_.clear();
        }
        locked = lockedLocked();
        // The low-speed head board takes every frame as a register write.
        parser_.setBoardMode(running_ == Design::SonySlow);
    }
    SensorDevice::instance().setLvdsLocked(locked);
}

std::vector<uint8_t> CameraHead::handle(const HeadLinkFrame& frame)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Half of the trace goes at once, so the costly shift of the remaining frames happens once in
    // 50000 frames and not for each one.
    if (trace_.size() >= kTraceLimit) {
        trace_.erase(trace_.begin(), trace_.begin() + kTraceLimit / 2);
    }
    trace_.push_back(frame);
    // The lock matters only for the two kinds that answer; writes, table loads and reprogramming
    // are taken without it.
    const bool answering = lockedLocked();
    // Values travel high byte first: 0x12, 0x34 gives 0x1234.
    const uint16_t value = static_cast<uint16_t>(frame.bytes[2] << 8 | frame.bytes[3]);
    switch (frame.kind) {
    case HeadLinkFrame::Query: {
        if (!answering) {
            return {};
        }
        if (frame.bytes[1] == kIdentification) {
            const uint16_t id = running_ == Design::Boot ? bootId_ : version_;
            return {static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id)};
        }
        if (frame.bytes[1] == kTableByte) {
            uint8_t entry = 0;
            if ((fpgaRegs_[kProcessingRegister] & kTableReadMode) != 0) {
                // The cursor runs through the four tables as one ring of 1024 entries: 300 is
                // entry 44 of table 1. Outside read mode the answer is 0 and the cursor stays.
                entry = tables_[(tableCursor_ / 256) % 4][tableCursor_ % 256];
                tableCursor_ = (tableCursor_ + 1) % 1024;
            }
            return {0x00, entry};
        }
        return {0x00, 0x00};
    }
    case HeadLinkFrame::ImagerRead:
        if (!answering) {
            return {};
        }
        return {static_cast<uint8_t>(imagerRegs_[frame.bytes[1]] >> 8),
                static_cast<uint8_t>(imagerRegs_[frame.bytes[1]])};
    case HeadLinkFrame::TableStart:
        tableLoading_ = frame.bytes[1] - HeadLinkParser::kFirstTable;
        tableFill_ = 0;
        break;
    case HeadLinkFrame::TableData:
        // Data without a preceding table start is ignored. After 64 frames of 4 bytes the table is
        // full and closed, so further data cannot overwrite it.
        if (tableLoading_ >= 0) {
            for (int i = 0; i < 4 && tableFill_ < 256; ++i) {
                tables_[static_cast<size_t>(tableLoading_)][tableFill_++] = frame.bytes[i];
            }
            if (tableFill_ == 256) {
                tableLoading_ = -1;
            }
        }
        break;
    case HeadLinkFrame::FpgaWrite: {
        const uint16_t previous = fpgaRegs_[frame.bytes[1]];
        fpgaRegs_[frame.bytes[1]] = value;
        // Only the change of the bit from 0 to 1 rewinds the cursor; writing it again while it is
        // set does not.
        if (frame.bytes[1] == kProcessingRegister && (previous & kTableReadRestart) == 0 &&
            (value & kTableReadRestart) != 0) {
            tableCursor_ = 0;
        }
        break;
    }
    case HeadLinkFrame::ImagerWrite:
        imagerRegs_[frame.bytes[1]] = value;
        break;
    case HeadLinkFrame::BoardWrite:
        boardRegs_[frame.bytes[0]] = value;
        break;
    case HeadLinkFrame::Lattice:
        reprogram(frame);
        break;
    }
    return {};
}

// Runs under the mutex_ that handle() holds. Byte 1 tells data (1) from the end (0); frames with
// another value are ignored. An end frame with no data before it counts as an empty reprogramming
// and leaves the device without a design.
void CameraHead::reprogram(const HeadLinkFrame& frame)
{
    const bool data = frame.bytes[1] == 0x01;
    if (!data && frame.bytes[1] != 0x00) {
        return;
    }
    if (!latticeOpen_) {
        latticeOpen_ = true;
        latticeIncoming_.clear();
        latticeOverflow_ = false;
    }
    if (data) {
        if (latticeIncoming_.size() + 2 > kLatticeCapacity) {
            // The flag stays set until the end frame, so the bytes after the overflow are dropped
            // as well and the refusal is decided once.
            latticeOverflow_ = true;
            return;
        }
        latticeIncoming_.push_back(frame.bytes[2]);
        latticeIncoming_.push_back(frame.bytes[3]);
        return;
    }
    latticeOpen_ = false;
    latticeRefused_ = latticeOverflow_;
    if (latticeOverflow_) {
        std::fprintf(stderr, "sensorhw: camera head: a reprogramming of more than %zu bytes was refused\n",
                     kLatticeCapacity);
        return;
    }
    // The swap leaves the old bytes in latticeIncoming_, which the next reprogramming clears. The
    // running design does not change here; the new one starts at the next power-on.
    lattice_.swap(latticeIncoming_);
    persistent_ = Design::None;
    // The boot design is not looked for, so an image with only its marker leaves none. If several
    // markers are present, the last in this list wins.
    for (Design design : {Design::Ibis, Design::Micron, Design::SonyFast}) {
        if (contains(lattice_, marker(design))) {
            persistent_ = design;
        }
    }
}

void CameraHead::serveLink()
{
    std::lock_guard<std::mutex> serving(linkMutex_);
    uint8_t buffer[256];
    for (;;) {
        // The descriptor does not block, so a result of 0 or less means that nothing is left for
        // now or that the read failed.
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got <= 0) {
            return;
        }
        for (ssize_t i = 0; i < got; ++i) {
            std::optional<HeadLinkFrame> frame;
            {
                // The lock covers one byte and ends before handle(), which takes mutex_ itself;
                // holding it across that call would deadlock. Bytes that arrive while no head is
                // plugged are read and dropped, not kept for the next one.
                std::lock_guard<std::mutex> lock(mutex_);
                if (head_ == nullptr) {
                    continue;
                }
                frame = parser_.feed(buffer[i]);
            }
            if (!frame) {
                continue;
            }
            const std::vector<uint8_t> answer = handle(*frame);
            if (!answer.empty() && ::write(fd_, answer.data(), answer.size()) < 0) {
                continue;
            }
        }
    }
}

void CameraHead::linkThread()
{
    for (;;) {
        pollfd waiting{fd_, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0) {
            continue;
        }
        // On a hang-up or an error poll returns at once without POLLIN, so the pause keeps this
        // loop from spinning.
        if ((waiting.revents & POLLIN) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        serveLink();
    }
}

void CameraHead::setPersistentDesign(Design design)
{
    // Takes effect when power next comes on, as lines() copies the persistent design only then.
    std::lock_guard<std::mutex> lock(mutex_);
    persistent_ = design;
}

void CameraHead::setVersion(uint16_t version)
{
    std::lock_guard<std::mutex> lock(mutex_);
    version_ = version;
}

void CameraHead::setBootIdentification(uint16_t id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    bootId_ = id;
}

CameraHead::Design CameraHead::runningDesign() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

bool CameraHead::powered() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return powered_;
}

bool CameraHead::locked() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lockedLocked();
}

int CameraHead::designLoads() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return designLoads_;
}

std::vector<HeadLinkFrame> CameraHead::frames() const
{
    // The caller gets a copy, which stays as it is while the link goes on adding frames.
    std::lock_guard<std::mutex> lock(mutex_);
    return trace_;
}

void CameraHead::clearFrames()
{
    std::lock_guard<std::mutex> lock(mutex_);
    trace_.clear();
}

uint16_t CameraHead::fpgaRegister(uint8_t reg) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return fpgaRegs_[reg];
}

uint16_t CameraHead::imagerRegister(uint8_t reg) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return imagerRegs_[reg];
}

uint16_t CameraHead::boardRegister(uint8_t reg) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return boardRegs_[reg];
}

std::array<uint8_t, 256> CameraHead::table(int index) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The remainder keeps the index in range: 5 reads table 1, and -1, converted to unsigned
    // first, reads table 3.
    return tables_[static_cast<size_t>(index) % 4];
}

std::vector<uint8_t> CameraHead::latticeBytes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lattice_;
}

bool CameraHead::latticeRefused() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return latticeRefused_;
}

}  // namespace sensorhw
