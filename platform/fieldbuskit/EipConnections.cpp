/*
 * Opens, runs and ends connections in a fixed table of slots. serve() takes Forward_Open and
 * Forward_Close; an open is parsed, checked in full and only then given a slot, so a refusal
 * leaves the table as it was. From then on elapse() must be told the time passed: it sends
 * produced data and frees slots that stayed silent too long, while consume() and explicitMessage()
 * reset that silence. Connections end by clearing their slot, which also gives up ownership of the
 * consumed assembly.
 */
#include "fieldbuskit/EipConnections.h"

#include <algorithm>

namespace {

constexpr uint8_t kForwardOpen = 0x54;
constexpr uint8_t kForwardClose = 0x4E;

// Network connection parameters of a Forward_Open (CIP Vol. 1, 3-5.5.1.1).
enum ConnectionType : uint8_t { kNullType = 0, kMulticast = 1, kPointToPoint = 2 };
// Parameters 0x4826, for example, give type 2 (point to point), a size of 0x26 = 38 bytes and,
// with bit 9 clear, a fixed size.
uint8_t typeOf(uint16_t parameters)
{
    return static_cast<uint8_t>((parameters >> 13) & 3);
}
uint16_t sizeOf(uint16_t parameters)
{
    return parameters & 0x1FF;
}
bool isVariable(uint16_t parameters)
{
    return (parameters & 0x200) != 0;
}

// Sizes around the data of a class-1 packet: the sequence count, and the
// run/idle header that O->T data carries.
constexpr uint16_t kSequenceSize = 2;
constexpr uint16_t kRunIdleSize = 4;
constexpr uint16_t kHeartbeatMaxSize = kSequenceSize + kRunIdleSize;

constexpr uint32_t kMinRpiUs = 1000;
constexpr uint32_t kMaxRpiUs = 10000000;

// Common packet format items of class-1 packets.
constexpr uint16_t kSequencedAddressItem = 0x8002;
constexpr uint16_t kConnectedDataItem = 0x00B1;

constexpr uint8_t kKeySegment = 0x34;
constexpr uint8_t kDataSegment = 0x80;

// Whole milliseconds, rounded down: 2500 us runs as 2 ms. The floor of 1 keeps an interval from
// being 0.
uint32_t intervalMs(uint32_t rpiUs)
{
    return std::max<uint32_t>(1, rpiUs / 1000);
}

}  // namespace

// Holds what a Forward_Open asks for. The parser sets pathBad for errors of form only; check() and
// checkIo() judge the values.
struct EipConnections::OpenRequest {
    uint32_t otId = 0;
    uint32_t toId = 0;
    uint16_t serial = 0;
    uint16_t vendor = 0;
    uint32_t originatorSerial = 0;
    uint8_t multiplier = 0;
    uint32_t otRpi = 0;
    uint16_t otParameters = 0;
    uint32_t toRpi = 0;
    uint16_t toParameters = 0;
    uint8_t trigger = 0;
    // The connection path.
    bool pathBad = false;
    bool hasKey = false;
    uint16_t keyVendor = 0;
    uint16_t keyDeviceType = 0;
    uint16_t keyProduct = 0;
    uint8_t keyMajor = 0;
    uint8_t keyMinor = 0;
    bool hasClass = false;
    uint16_t classId = 0;
    bool hasConfig = false;
    uint16_t configInstance = 0;
    int pointCount = 0;
    uint16_t points[2] = {};
    bool hasConfigData = false;

    uint8_t transportClass() const { return trigger & 0x0F; }
};

namespace {

// Files one logical segment. The path 20 04 24 80 2C 70 2C 64 gives class 4, configuration 128 and
// the points 112 and 100. A second instance segment (24) counts as a point as well, and a third
// point makes the path bad.
void takeLogical(EipReader& in, uint8_t segment, EipConnections::OpenRequest& open)
{
    uint16_t value = 0;
    if (!eipReadLogicalValue(in, segment, value)) {
        open.pathBad = true;
        return;
    }
    switch (segment & 0x1C) {
    case 0x00:
        open.hasClass = true;
        open.classId = value;
        return;
    case 0x04:
        // The first instance names the configuration; later ones are connection points.
        if (!open.hasConfig && open.pointCount == 0) {
            open.hasConfig = true;
            open.configInstance = value;
            return;
        }
        [[fallthrough]];
    case 0x0C:
        if (open.pointCount < 2) {
            open.points[open.pointCount++] = value;
            return;
        }
        open.pathBad = true;
        return;
    default: open.pathBad = true;
    }
}

// The connection path: an electronic key, the class, the configuration
// instance, the connection points (consumed first, then produced) and a
// data segment; port segments are passed over.
void parseConnectionPath(EipReader in, EipConnections::OpenRequest& open)
{
    while (in.remaining() > 0 && !open.pathBad) {
        const uint8_t segment = in.u8();
        // Tested before the logical segments: 0x34 masked with 0xE0 is 0x20, so the next branch
        // would take the key for a logical segment.
        if (segment == kKeySegment) {
            open.hasKey = in.u8() == 4;
            open.keyVendor = in.u16();
            open.keyDeviceType = in.u16();
            open.keyProduct = in.u16();
            open.keyMajor = in.u8();
            open.keyMinor = in.u8();
            open.pathBad = !open.hasKey;
        } else if ((segment & 0xE0) == 0x20) {
            takeLogical(in, segment, open);
        } else if (segment == kDataSegment) {
            const size_t words = in.u8();
            in.skip(words * 2);
            // A data segment of zero words does not count as configuration data.
            open.hasConfigData = open.hasConfigData || words > 0;
        } else if ((segment & 0xE0) == 0x00) {
            // Port segment: a one-byte link address, or a sized one padded to even.
            const size_t link = (segment & 0x10) != 0 ? in.u8() : 1;
            // A sized link of 5 bytes skips 6; the plain one-byte link skips 1.
            in.skip(link + ((segment & 0x10) != 0 ? link % 2 : 0));
        } else {
            open.pathBad = true;
        }
        open.pathBad = open.pathBad || !in.good();
    }
}

// Returns false when the fixed part or the announced path is cut short. A malformed path still
// returns true with pathBad set, so that the refusal can carry the connection's triad.
bool parseForwardOpen(const EipCipRequest& request, EipConnections::OpenRequest& open)
{
    EipReader in(request.data, request.dataSize);
    in.skip(2);  // priority/time tick, time-out ticks
    open.otId = in.u32();
    open.toId = in.u32();
    open.serial = in.u16();
    open.vendor = in.u16();
    open.originatorSerial = in.u32();
    // Limited to 0 to 7, so the time-out in open() is at most 512 intervals. With the longest
    // interval of 10 s that is 5120000000 us, which is why open() multiplies in 64 bits.
    open.multiplier = in.u8() & 0x07;
    in.skip(3);
    open.otRpi = in.u32();
    open.otParameters = in.u16();
    open.toRpi = in.u32();
    open.toParameters = in.u16();
    open.trigger = in.u8();
    const size_t pathSize = size_t(in.u8()) * 2;
    const uint8_t* path = in.bytes(pathSize);
    if (!in.good()) {
        return false;
    }
    parseConnectionPath(EipReader(path, pathSize), open);
    return true;
}

// The triad answered after every Forward_Open or Forward_Close status.
void writeTriad(uint16_t serial, uint16_t vendor, uint32_t originatorSerial, EipWriter& out)
{
    out.u16(serial);
    out.u16(vendor);
    out.u32(originatorSerial);
}

// supported goes out as a second extended status word; a negative value leaves it out. fail() must
// run first, as it resets extendedSize.
void refuse(EipCipAnswer& answer, uint16_t error, int supported, uint16_t serial, uint16_t vendor,
            uint32_t originatorSerial)
{
    answer.fail(kCipConnectionFailure, error);
    if (supported >= 0) {
        answer.extended[answer.extendedSize++] = static_cast<uint16_t>(supported);
    }
    writeTriad(serial, vendor, originatorSerial, answer.data);
    answer.data.u8(0);  // remaining path size
    answer.data.u8(0);
}

bool rpiOk(uint32_t rpi)
{
    return rpi >= kMinRpiUs && rpi <= kMaxRpiUs;
}

}  // namespace

void EipConnections::serve(const EipCipRequest& request, const EipOriginator& from, EipCipAnswer& answer,
                           uint32_t& multicastAddress)
{
    multicastAddress = 0;
    if (!request.path.hasInstance || request.path.instance != 1) {
        answer.fail(kCipPathUnknown);
    } else if (request.service == kForwardOpen) {
        forwardOpen(request, from, answer, multicastAddress);
    } else if (request.service == kForwardClose) {
        forwardClose(request, answer);
    } else {
        answer.fail(kCipServiceNotSupported);
    }
}

// Returns 0 when the open is acceptable, else the extended error of the first test that fails.
// supported stays -1 unless checkIo() finds a wrong size.
uint16_t EipConnections::check(const OpenRequest& open, int& supported) const
{
    supported = -1;
    // Class-1 data is produced cyclically (change of state is served as
    // cyclic); class-3 requests are triggered by the application.
    const uint8_t production = (open.trigger >> 4) & 0x07;
    const uint8_t transport = open.transportClass();
    // Trigger 0x01 is class 1 with cyclic production. Trigger 0xA3 is class 3 with production 2,
    // which passes because the production bits are judged for class 1 only.
    if ((transport != 1 && transport != 3) || (transport == 1 && production > 1)) {
        return kCmTransportNotSupported;
    }
    if (open.pathBad || !open.hasClass) {
        return kCmInvalidSegment;
    }
    if (open.hasKey) {
        if (open.keyVendor != 0 && open.keyVendor != EIPS_VENDOR_ID) {
            return kCmProductMismatch;
        }
        // Device type 0 is ours and "any" alike.
        if (open.keyDeviceType != 0) {
            return kCmDeviceTypeMismatch;
        }
        if (open.keyProduct != 0 && open.keyProduct != 1) {
            return kCmProductMismatch;
        }
        // The top bit is the compatibility flag, not part of the revision: 0x81 asks for major 1.
        // A major of 0 accepts any revision, whatever the minor says.
        const uint8_t major = open.keyMajor & 0x7F;
        if (major != 0 && (major != 1 || (open.keyMinor != 0 && open.keyMinor != 1))) {
            return kCmRevisionMismatch;
        }
    }
    for (uint32_t rpi : {open.otRpi, open.toRpi}) {
        if (!rpiOk(rpi)) {
            return kCmRpiNotSupported;
        }
    }
    if (open.transportClass() == 1) {
        return checkIo(open, supported);
    }
    if (typeOf(open.otParameters) != kPointToPoint || typeOf(open.toParameters) != kPointToPoint) {
        return kCmInvalidConnectionType;
    }
    // takeLogical() files the first instance as the configuration, so for class 3 configInstance
    // holds the Message Router's instance.
    if (open.classId != kCipMessageRouterClass || open.configInstance != 1 || open.pointCount != 0) {
        return kCmInvalidApplicationPath;
    }
    return 0;
}

uint16_t EipConnections::checkIo(const OpenRequest& open, int& supported) const
{
    const uint8_t otType = typeOf(open.otParameters);
    const uint8_t toType = typeOf(open.toParameters);
    // O->T always runs: its packets (data or heartbeat) keep the connection alive.
    if (otType != kPointToPoint || (toType != kPointToPoint && toType != kMulticast)) {
        return kCmInvalidConnectionType;
    }
    if (open.classId != kCipAssemblyClass || open.pointCount != 2) {
        return kCmInvalidSegment;
    }
    if (!open.hasConfig || open.configInstance != EIPS_USEROBJ_ASM_CONFIG_INST || open.hasConfigData) {
        return kCmInvalidConfigurationPath;
    }
    const uint16_t consumed = open.points[0];
    const uint16_t produced = open.points[1];
    if ((!assemblies_.isConsumed(consumed) && consumed != EIPS_USEROBJ_ASM_HEARTBEAT_INST) ||
        !assemblies_.isProduced(produced)) {
        return kCmInvalidApplicationPath;
    }
    const uint16_t otSize = sizeOf(open.otParameters);
    if (consumed == EIPS_USEROBJ_ASM_HEARTBEAT_INST) {
        if (otSize > kHeartbeatMaxSize) {
            supported = 0;
            return kCmInvalidConnectionSize;
        }
    } else {
        const uint16_t overhead = kSequenceSize + kRunIdleSize;
        // Size 38 leaves 32 bytes, so the host is asked about 16 words. The first test has to
        // lead: sizes up to 6 hold no data, and below 6 the subtraction goes negative.
        if (otSize <= overhead || (otSize - overhead) % 2 != 0 ||
            !assemblies_.fits(consumed, (otSize - overhead) / 2)) {
            supported = overhead + 2 * assemblies_.words(consumed);
            return kCmInvalidConnectionSize;
        }
    }
    const uint16_t toSize = sizeOf(open.toParameters);
    // T->O data has no run/idle header, so only the 2 sequence bytes come off: 34 bytes carry 16
    // words.
    if (toSize <= kSequenceSize || (toSize - kSequenceSize) % 2 != 0 ||
        !assemblies_.fits(produced, (toSize - kSequenceSize) / 2)) {
        supported = kSequenceSize + 2 * assemblies_.words(produced);
        return kCmInvalidConnectionSize;
    }
    // Only one connection at a time may own the consumed assembly. Heartbeat connections pass, so
    // they can receive produced data beside the owner.
    if (assemblies_.isConsumed(consumed) && consumedOwned()) {
        return kCmOwnershipConflict;
    }
    return 0;
}

void EipConnections::forwardOpen(const EipCipRequest& request, const EipOriginator& from, EipCipAnswer& answer,
                                 uint32_t& multicastAddress)
{
    OpenRequest open;
    if (!parseForwardOpen(request, open)) {
        answer.fail(kCipNotEnoughData);
        return;
    }
    int supported = -1;
    // The triad identifies a connection, so one already in use is refused before the rest of the
    // request is checked.
    uint16_t error = findByTriad(open.serial, open.vendor, open.originatorSerial) != nullptr
                         ? uint16_t(kCmDuplicateOpen)
                         : check(open, supported);
    Slot* slot = nullptr;
    if (error == 0) {
        slot = std::find_if(slots_, slots_ + kMaxConnections, [](const Slot& s) { return !s.used; });
        error = slot == slots_ + kMaxConnections ? uint16_t(kCmOutOfConnections) : uint16_t(0);
    }
    if (error != 0) {
        refuse(answer, error, supported, open.serial, open.vendor, open.originatorSerial);
        return;
    }
    this->open(open, from, *slot);
    if (slot->transportClass == 1 && typeOf(open.toParameters) == kMulticast) {
        multicastAddress = slot->destination;
    }
    EipWriter& out = answer.data;
    // Both ids come from the slot, not the request: the O->T id is chosen on this side, and for
    // multicast the T->O id too.
    out.u32(slot->otId);
    out.u32(slot->toId);
    writeTriad(open.serial, open.vendor, open.originatorSerial, out);
    out.u32(open.otRpi);  // actual packet intervals: as requested
    out.u32(open.toRpi);
    out.u8(0);  // application reply size
    out.u8(0);
}

// Fills a slot for a request that check() has passed. The size subtractions rely on that, as a
// size below the overhead would wrap to a huge word count.
void EipConnections::open(const OpenRequest& request, const EipOriginator& from, Slot& slot)
{
    slot = Slot();
    slot.used = true;
    slot.transportClass = request.transportClass();
    slot.serial = request.serial;
    slot.vendor = request.vendor;
    slot.originatorSerial = request.originatorSerial;
    slot.socket = from.socket;
    slot.originatorIp = from.ip;
    slot.otRpiUs = request.otRpi;
    slot.toRpiUs = request.toRpi;
    slot.otId = newId();
    slot.toId = request.toId;
    // Time-out: the O->T interval times 4 << multiplier (CIP Vol. 1, 3-4.5.3).
    slot.timeoutMs =
        static_cast<uint32_t>(std::max<uint64_t>(1, uint64_t(request.otRpi) * (4u << request.multiplier) / 1000));
    // An explicit connection gets no instances, so elapse() times it out but sends nothing for it.
    if (slot.transportClass != 1) {
        return;
    }
    const uint16_t consumed = request.points[0];
    // For a heartbeat consumedInstance stays 0, which consume(), outputsValid() and
    // consumedOwned() read as having no outputs.
    if (assemblies_.isConsumed(consumed)) {
        slot.consumedInstance = consumed;
        slot.consumedWords = static_cast<uint16_t>((sizeOf(request.otParameters) - kSequenceSize - kRunIdleSize) / 2);
        slot.consumedVariable = isVariable(request.otParameters);
    }
    slot.producedInstance = request.points[1];
    slot.producedWords = static_cast<uint16_t>((sizeOf(request.toParameters) - kSequenceSize) / 2);
    slot.destination = from.ip;
    if (typeOf(request.toParameters) == kMulticast) {
        // The producer of multicast data chooses its connection id.
        slot.toId = newId();
        slot.destination = host_.multicastAddress();
    }
    // Starts one full interval in, so the next elapse() sends the first packet without waiting.
    slot.sinceProducedMs = intervalMs(slot.toRpiUs);
}

void EipConnections::forwardClose(const EipCipRequest& request, EipCipAnswer& answer)
{
    EipReader in(request.data, request.dataSize);
    in.skip(2);
    const uint16_t serial = in.u16();
    const uint16_t vendor = in.u16();
    const uint32_t originatorSerial = in.u32();
    if (!in.good()) {
        answer.fail(kCipNotEnoughData);
        return;
    }
    Slot* slot = findByTriad(serial, vendor, originatorSerial);
    if (slot == nullptr) {
        refuse(answer, kCmConnectionNotFound, -1, serial, vendor, originatorSerial);
        return;
    }
    *slot = Slot();
    writeTriad(serial, vendor, originatorSerial, answer.data);
    answer.data.u8(0);  // application reply size
    answer.data.u8(0);
}

EipConnections::Slot* EipConnections::findByTriad(uint16_t serial, uint16_t vendor, uint32_t originatorSerial)
{
    for (Slot& slot : slots_) {
        if (slot.used && slot.serial == serial && slot.vendor == vendor && slot.originatorSerial == originatorSerial) {
            return &slot;
        }
    }
    return nullptr;
}

// Counts up until the id is neither 0 nor in use in either direction. The counter may wrap; the
// loop ends because each slot holds at most two ids.
uint32_t EipConnections::newId()
{
    for (;;) {
        const uint32_t id = ++nextId_;
        const bool taken = std::any_of(slots_, slots_ + kMaxConnections,
                                       [id](const Slot& s) { return s.used && (s.otId == id || s.toId == id); });
        if (id != 0 && !taken) {
            return id;
        }
    }
}

void EipConnections::produce(Slot& slot)
{
    // 2 + 4 + 8 + 4 + 2 + 480 = 500 bytes, enough for an assembly of 240 words.
    uint8_t packet[2 + 4 + 8 + 4 + kSequenceSize + 2 * 240];
    EipWriter out(packet, sizeof packet);
    out.u16(2);  // item count
    out.u16(kSequencedAddressItem);
    out.u16(8);
    out.u32(slot.toId);
    // This count and the sequence below advance with each packet, whether or not the words have
    // changed.
    out.u32(++slot.producedCount);
    out.u16(kConnectedDataItem);
    out.u16(static_cast<uint16_t>(kSequenceSize + 2 * slot.producedWords));
    out.u16(++slot.producedSequence);
    assemblies_.read(slot.producedInstance, 0, slot.producedWords, out);
    if (out.good()) {
        host_.sendIo(slot.destination, packet, out.size());
    }
}

void EipConnections::elapse(uint32_t ms)
{
    for (Slot& slot : slots_) {
        if (!slot.used) {
            continue;
        }
        slot.silentMs += ms;
        // Tested before producing, so a connection that times out in this step sends no last
        // packet. An O->T interval of 10 ms with multiplier 2 allows 10 * 16 = 160 ms of silence.
        if (slot.silentMs >= slot.timeoutMs) {
            slot = Slot();
            continue;
        }
        if (slot.producedInstance == 0) {
            continue;
        }
        const uint32_t interval = intervalMs(slot.toRpiUs);
        slot.sinceProducedMs += ms;
        if (slot.sinceProducedMs >= interval) {
            produce(slot);
            // Keep the cadence; a late loop does not make up missed packets.
            slot.sinceProducedMs -= interval;
            // With an interval of 10 ms, a packet sent at 14 leaves 4, so the next is due 6 ms
            // later. One sent at 35 leaves 25, more than an interval, and the time restarts at 0.
            if (slot.sinceProducedMs >= interval) {
                slot.sinceProducedMs = 0;
            }
        }
    }
}

// Returns false for a packet that is malformed or matches no open I/O connection, and true for one
// that matches, even when its content is ignored.
bool EipConnections::consume(uint32_t ip, const uint8_t* data, size_t size)
{
    EipReader in(data, size);
    const uint16_t items = in.u16();
    const uint16_t addressType = in.u16();
    const uint16_t addressSize = in.u16();
    const uint32_t id = in.u32();
    const uint32_t count = in.u32();
    const uint16_t dataType = in.u16();
    const uint16_t dataSize = in.u16();
    const uint8_t* payload = in.bytes(dataSize);
    if (!in.good() || items < 2 || addressType != kSequencedAddressItem || addressSize != 8 ||
        dataType != kConnectedDataItem) {
        return false;
    }
    Slot* slot = std::find_if(slots_, slots_ + kMaxConnections, [&](const Slot& s) {
        return s.used && s.transportClass == 1 && s.otId == id && s.originatorIp == ip;
    });
    if (slot == slots_ + kMaxConnections) {
        return false;
    }
    // An old or repeated packet neither feeds nor keeps the connection.
    if (slot->heard && static_cast<int32_t>(count - slot->lastHeardCount) <= 0) {
        // The signed difference survives the wrap: count 0 after 4294967295 gives 1 and is new,
        // while 5 after 7 gives -2 and is dropped.
        return true;
    }
    EipReader body(payload, dataSize);
    const uint16_t sequence = body.u16();
    // A heartbeat only keeps the connection: whatever it carries is not data.
    if (slot->consumedInstance != 0) {
        const uint32_t header = body.u32();
        const size_t bytes = body.remaining();
        const size_t expected = size_t(slot->consumedWords) * 2;
        // A variable connection may send fewer words than it was opened with; a fixed one must
        // send exactly its size. A packet that fails here returns before silentMs is reset, so it
        // does not keep the connection.
        if (!body.good() || bytes % 2 != 0 || (slot->consumedVariable ? bytes > expected : bytes != expected)) {
            return true;
        }
        // A new count with the old sequence is repeated data: it keeps the connection and updates
        // run, but the words are not written again.
        const bool fresh = !slot->heard || sequence != slot->lastSequence;
        slot->run = (header & 1) != 0;
        // In idle the assembly keeps its last words, and outputsValid() is what shows that they
        // are no longer driven.
        if (fresh && slot->run && bytes > 0) {
            assemblies_.write(slot->consumedInstance, 0, body.here(), static_cast<uint16_t>(bytes / 2));
            host_.assemblyWritten(slot->consumedInstance, static_cast<uint16_t>(bytes / 2));
        }
    }
    slot->heard = true;
    slot->lastHeardCount = count;
    slot->lastSequence = sequence;
    slot->silentMs = 0;
    return true;
}

// A class-3 message must arrive on the socket its connection was opened on. toId, the id to answer
// with, is set only on success.
bool EipConnections::explicitMessage(int socket, uint32_t otId, uint32_t& toId)
{
    for (Slot& slot : slots_) {
        if (slot.used && slot.transportClass == 3 && slot.socket == socket && slot.otId == otId) {
            slot.silentMs = 0;
            toId = slot.toId;
            return true;
        }
    }
    return false;
}

// Explicit connections end with their socket; I/O connections stay until a Forward_Close or their
// time-out.
void EipConnections::dropSession(int socket)
{
    for (Slot& slot : slots_) {
        if (slot.used && slot.transportClass == 3 && slot.socket == socket) {
            slot = Slot();
        }
    }
}

// Takes the first I/O slot in table order, not the fastest one: 20000 us gives 20. rpiMs is left
// alone when there is none.
bool EipConnections::firstIoInterval(int& rpiMs) const
{
    for (const Slot& slot : slots_) {
        if (slot.used && slot.transportClass == 1) {
            rpiMs = static_cast<int>((slot.producedInstance != 0 ? slot.toRpiUs : slot.otRpiUs) / 1000);
            return true;
        }
    }
    return false;
}

// True while a connection with outputs last said run. A time-out clears the slot, which turns this
// false with no further step.
bool EipConnections::outputsValid() const
{
    return std::any_of(slots_, slots_ + kMaxConnections,
                       [](const Slot& s) { return s.used && s.consumedInstance != 0 && s.run; });
}

// Unlike outputsValid(), this holds in idle too, so a second owner is refused until the slot is
// freed.
bool EipConnections::consumedOwned() const
{
    return std::any_of(slots_, slots_ + kMaxConnections,
                       [](const Slot& s) { return s.used && s.consumedInstance != 0; });
}

int EipConnections::openCount() const
{
    return static_cast<int>(std::count_if(slots_, slots_ + kMaxConnections, [](const Slot& s) { return s.used; }));
}
