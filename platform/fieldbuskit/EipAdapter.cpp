/*
 * Turns encapsulation frames into answers. TCP bytes are gathered into frames by the session's
 * framer, while datagrams come whole; both end in serveFrame, which answers the list commands
 * itself and hands CIP messages to route. From there a request reaches an object, a host hook, or
 * route again when it was wrapped in another. Assemblies must be bound first: until then new
 * connections are closed and datagrams dropped. A connection must also register a session before
 * its CIP messages are served. Answers are built in fixed-size buffers, and a frame whose data
 * does not fit is not sent.
 */
#include "fieldbuskit/EipAdapter.h"

#include <algorithm>

#include "fieldbuskit/EipObjects.h"
#include "fieldbuskit/EipPccc.h"

namespace {

constexpr uint16_t kProtocolVersion = 1;

// Common packet format item types (EtherNet/IP adaptation of CIP, 2-6).
constexpr uint16_t kNullAddressItem = 0x0000;
constexpr uint16_t kIdentityItem = 0x000C;
constexpr uint16_t kConnectedAddressItem = 0x00A1;
constexpr uint16_t kEipAdapterConnectedDataItem = 0x00B1;
constexpr uint16_t kUnconnectedDataItem = 0x00B2;
constexpr uint16_t kServicesItem = 0x0100;
constexpr uint16_t kSocketAddressToItem = 0x8001;

// ListServices: CIP encapsulation over TCP (bit 5) and class-1 over UDP (bit 8).
constexpr uint16_t kServiceCapabilities = 0x0120;
constexpr char kServiceName[16] = "Communications";

constexpr uint8_t kUnconnectedSend = 0x52;
// Services 0x32 to 0x4A are vendor specific for every class (CIP Vol. 1, A-1).
constexpr uint8_t kFirstVendorService = 0x32;
constexpr uint8_t kLastVendorService = 0x4A;

// A request routed through an unconnected send is served once; a nested one is refused.
constexpr int kMaxRouteDepth = 1;

// The items of a common packet format: type, data and its size.
struct CpfItem {
    uint16_t type = 0;
    const uint8_t* data = nullptr;
    uint16_t size = 0;
};

// Reads up to two items after the interface handle and time-out; false when malformed.
bool readItems(EipReader& in, CpfItem (&items)[2])
{
    in.skip(6);
    const uint16_t count = in.u16();
    if (!in.good() || count < 2) {
        return false;
    }
    for (CpfItem& item : items) {
        item.type = in.u16();
        item.size = in.u16();
        item.data = in.bytes(item.size);
    }
    return in.good();
}

// Starts a SendRRData or SendUnitData answer: interface handle, time-out, item count.
void writeDataHead(uint16_t items, EipWriter& out)
{
    out.u32(0);
    out.u16(0);
    out.u16(items);
}

}  // namespace

// Fields in wire order, 2 + 2 + 4 + 4 + 8 + 4 = 24 bytes. An answer starts as a copy of the
// request's header, so a handler changes only what differs, such as the status.
struct EipAdapter::Header {
    uint16_t command = 0;
    uint16_t length = 0;
    uint32_t session = 0;
    uint32_t status = 0;
    const uint8_t* context = nullptr;
    uint32_t options = 0;
};

// connections_ is given assemblies_, so assemblies_ must stay declared before it.
EipAdapter::EipAdapter(EipHost& host) : host_(host), assemblies_(host), connections_(assemblies_, host) {}

bool EipAdapter::bind(uint16_t& refused)
{
    started_ = assemblies_.bind(refused);
    return started_;
}

// Free records hold -1, so searching for -1 finds a free one. A socket number from outside must
// therefore be checked for being negative first.
EipAdapter::Session* EipAdapter::findSession(int socket)
{
    for (Session& session : sessions_) {
        if (session.socket == socket) {
            return &session;
        }
    }
    return nullptr;
}

void EipAdapter::accept(int socket)
{
    if (socket < 0) {
        return;
    }
    // A record still holding this number outlived a close the kit was not told of.
    tcpClosed(socket);
    Session* session = findSession(-1);
    if (session == nullptr || !started_) {
        host_.closeTcp(socket);
        return;
    }
    session->socket = socket;
    session->handle = 0;
    session->framer.reset();
}

// Harmless when repeated, as the second call finds no record. tcpData relies on this when the host
// has already reported the close it asked for.
void EipAdapter::tcpClosed(int socket)
{
    Session* session = socket < 0 ? nullptr : findSession(socket);
    if (session != nullptr) {
        session->socket = -1;
        session->handle = 0;
        session->framer.reset();
        connections_.dropSession(socket);
    }
}

void EipAdapter::tcpData(int socket, const uint8_t* data, size_t count)
{
    Session* session = socket < 0 ? nullptr : findSession(socket);
    if (session == nullptr) {
        return;
    }
    const uint32_t peer = host_.peerAddress(socket);
    size_t used = 0;
    // One call may bring several frames or a piece of one. The socket is compared again on each
    // pass because serving or sending can end the session, and the bytes left are then dropped.
    while (used < count && session->socket == socket) {
        used += session->framer.take(data + used, count - used);
        if (session->framer.status() == EipFrameStatus::kPartial) {
            continue;
        }
        bool close = session->framer.status() == EipFrameStatus::kTooLong;
        if (!close) {
            uint8_t answer[kMaxAnswerSize];
            const size_t size =
                serveFrame(socket, peer, session->framer.frame(), session->framer.frameSize(), answer, close);
            // Only now may the framer be cleared, since serveFrame was reading from its frame; the
            // answer has a buffer of its own.
            session->framer.reset();
            if (size > 0) {
                host_.sendTcp(socket, answer, size);
            }
        }
        // Skipped when sending already ended the session: the number may by then belong to another
        // connection.
        if (close && session->socket == socket) {
            host_.closeTcp(socket);
            // A failed close does not tell the kit; the record is freed anyway.
            tcpClosed(socket);
        }
    }
}

void EipAdapter::udpData(uint32_t ip, uint16_t port, const uint8_t* data, size_t count)
{
    // The size test comes first so that the length field in bytes 2 and 3 can be read. It is
    // little-endian: 04 00 asks for 24 + 4 = 28 bytes, and a shorter datagram is dropped.
    if (!started_ || count < EipFramer::kHeaderSize ||
        count < EipFramer::kHeaderSize + size_t(data[2] | (data[3] << 8))) {
        return;
    }
    uint8_t answer[kMaxAnswerSize];
    bool close = false;
    const size_t size = serveFrame(-1, ip, data, count, answer, close);
    if (size > 0) {
        host_.sendUdp(ip, port, answer, size);
    }
}

void EipAdapter::ioData(uint32_t ip, const uint8_t* data, size_t count)
{
    if (started_) {
        connections_.consume(ip, data, count);
    }
}

// Writes the data part first, behind room left for the header, and the header last, when the
// length is known. frame and out must not overlap, because out is written while the request is
// still being read.
size_t EipAdapter::serveFrame(int socket, uint32_t peer, const uint8_t* frame, size_t size, uint8_t* out, bool& close)
{
    EipReader head(frame, std::min(size, EipFramer::kHeaderSize));
    Header request;
    request.command = head.u16();
    request.length = head.u16();
    request.session = head.u32();
    request.status = head.u32();
    request.context = head.bytes(8);
    request.options = head.u32();
    // Non-zero options are to be discarded (2-3.1); a datagram serves only the list commands.
    if (!head.good() || size < EipFramer::kHeaderSize + request.length || request.options != 0) {
        return 0;
    }
    const bool datagram = socket < 0;
    if (datagram && request.command != kEipListIdentity && request.command != kEipListServices &&
        request.command != kEipListInterfaces) {
        return 0;
    }
    EipReader in(frame + EipFramer::kHeaderSize, request.length);
    Header answer = request;
    answer.status = kEipStatusSuccess;
    EipWriter data(out + EipFramer::kHeaderSize, kMaxAnswerSize - EipFramer::kHeaderSize);
    Session* session = datagram ? nullptr : findSession(socket);
    const EipOriginator from{socket, peer};
    bool silent = false;
    switch (request.command) {
    case kEipNop: return 0;
    case kEipListIdentity: {
        data.u16(1);
        data.u16(kIdentityItem);
        const size_t length = data.reserve16();
        eipWriteIdentityItem(facts_, host_.ourAddress(), data);
        // The length field sits at 4, after the count and the type. With a 40-byte item body the
        // size is 46, and 46 - 4 - 2 = 40 leaves out what precedes it.
        data.put16(length, static_cast<uint16_t>(data.size() - length - 2));
        break;
    }
    case kEipListServices:
        data.u16(1);
        data.u16(kServicesItem);
        data.u16(4 + sizeof kServiceName);
        data.u16(kProtocolVersion);
        data.u16(kServiceCapabilities);
        data.bytes(kServiceName, sizeof kServiceName);
        break;
    case kEipListInterfaces: data.u16(0); break;
    case kEipRegisterSession: registerSession(session, in, answer, data); break;
    // No answer is due; close makes tcpData end the connection. The session handle in the request
    // is not compared.
    case kEipUnRegisterSession: close = true; return 0;
    case kEipSendRRData:
    case kEipSendUnitData:
        // The test for handle 0 matters: without it a request naming session 0 would match a
        // connection that has not registered.
        if (session == nullptr || session->handle == 0 || request.session != session->handle) {
            answer.status = kEipStatusInvalidSession;
        } else if (request.command == kEipSendRRData) {
            sendRRData(from, in, answer, data);
        } else {
            sendUnitData(from, in, data, silent);
        }
        break;
    default: answer.status = kEipStatusInvalidCommand;
    }
    if (silent || !data.good()) {
        return 0;
    }
    EipWriter header(out, EipFramer::kHeaderSize);
    header.u16(answer.command);
    header.u16(static_cast<uint16_t>(data.size()));
    header.u32(answer.session);
    header.u32(answer.status);
    header.bytes(request.context, 8);
    header.u32(0);
    return EipFramer::kHeaderSize + data.size();
}

void EipAdapter::registerSession(Session* session, EipReader& in, Header& answer, EipWriter& out)
{
    const uint16_t version = in.u16();
    const uint16_t options = in.u16();
    if (!in.good() || in.remaining() != 0) {
        answer.status = kEipStatusInvalidLength;
        return;
    }
    // Written before the checks, so a refusal of version 2, say, still tells the originator that
    // version 1 is spoken.
    out.u16(kProtocolVersion);
    out.u16(0);
    if (session == nullptr) {
        answer.status = kEipStatusInvalidCommand;
    } else if (version != kProtocolVersion || options != 0) {
        answer.status = kEipStatusUnsupportedProtocol;
    } else if (session->handle != 0) {
        // One session per connection.
        answer.status = kEipStatusInvalidCommand;
    } else {
        // Unique while the record lives: the record's number in the low bits.
        session->handle = (++handleCount_ << 5) | static_cast<uint32_t>(session - sessions_ + 1);
        // The handle holds the registration count above five low bits with the record's number, 1
        // to 20. The first registration, made on the third record, gives (1 << 5) | 3 = 35. As the
        // low bits are not zero, a handle cannot be the 0 that marks an unregistered record.
        answer.session = session->handle;
    }
}

void EipAdapter::sendRRData(const EipOriginator& from, EipReader& in, Header& answer, EipWriter& out)
{
    CpfItem items[2];
    if (!readItems(in, items) || items[0].type != kNullAddressItem || items[1].type != kUnconnectedDataItem) {
        answer.status = kEipStatusIncorrectData;
        return;
    }
    // Holds 1024 / 2 + 32 = 544 bytes. With 24 of header, 16 of item framing and 20 for a socket
    // address the frame comes to 604 at most, inside kMaxAnswerSize.
    uint8_t reply[kMaxAnswerSize / 2 + 32];
    EipWriter routed(reply, sizeof reply);
    uint32_t multicast = 0;
    // Runs before anything is written to out, as the item count depends on whether a multicast
    // connection was opened. A CIP failure travels in the routed answer and leaves the
    // encapsulation status at success.
    route(items[1].data, items[1].size, from, routed, multicast, 0);
    writeDataHead(multicast != 0 ? 3 : 2, out);
    out.u16(kNullAddressItem);
    out.u16(0);
    out.u16(kUnconnectedDataItem);
    out.u16(static_cast<uint16_t>(routed.size()));
    out.bytes(reply, routed.size());
    if (multicast != 0) {
        // Where the originator joins to receive the multicast T->O data.
        out.u16(kSocketAddressToItem);
        out.u16(16);
        eipWriteSocketAddress(multicast, EIPS_IO_PORT, out);
    }
}

void EipAdapter::sendUnitData(const EipOriginator& from, EipReader& in, EipWriter& out, bool& silent)
{
    CpfItem items[2];
    uint32_t toId = 0;
    // A message for no connection of this session gets no answer (2-4.8).
    silent = !readItems(in, items) || items[0].type != kConnectedAddressItem || items[0].size != 4 ||
             items[1].type != kEipAdapterConnectedDataItem || items[1].size < 2;
    if (silent) {
        return;
    }
    EipReader address(items[0].data, 4);
    silent = !connections_.explicitMessage(from.socket, address.u32(), toId);
    if (silent) {
        return;
    }
    uint8_t reply[kMaxAnswerSize / 2 + 32];
    EipWriter routed(reply, sizeof reply);
    uint32_t multicast = 0;
    // The CIP request starts behind the two-byte sequence count; the size check above keeps this
    // subtraction from going below zero.
    route(items[1].data + 2, items[1].size - 2u, from, routed, multicast, 0);
    writeDataHead(2, out);
    out.u16(kConnectedAddressItem);
    out.u16(4);
    out.u32(toId);
    out.u16(kEipAdapterConnectedDataItem);
    out.u16(static_cast<uint16_t>(2 + routed.size()));
    out.bytes(items[1].data, 2);  // the sequence count is echoed
    out.bytes(reply, routed.size());
}

void EipAdapter::route(const uint8_t* bytes, size_t size, const EipOriginator& from, EipWriter& out,
                       uint32_t& multicast, int depth)
{
    EipCipRequest request;
    EipCipAnswer answer;
    uint8_t status = 0;
    if (!eipParseCipRequest(bytes, size, request, status)) {
        answer.fail(status);
    } else if (request.service == kUnconnectedSend && request.path.classId == kCipConnectionManagerClass) {
        // Both kinds of wrapper count toward one depth: a Multiple Service Packet inside an
        // unconnected send arrives at depth 1, fails 1 < 1 and is refused. This bounds the
        // recursion.
        if (depth < kMaxRouteDepth) {
            unconnectedSend(request, from, out, multicast, depth);
            return;
        }
        answer.fail(kCipServiceNotSupported);
    } else if (request.service == kCipMultipleServicePacket && request.path.classId == kCipMessageRouterClass) {
        if (depth < kMaxRouteDepth) {
            multipleServices(request, from, answer, multicast, depth);
        } else {
            answer.fail(kCipServiceNotSupported);
        }
    } else {
        dispatch(request, from, answer, multicast);
    }
    // The service comes from the raw bytes because parsing may have failed; an empty request has
    // none and is answered with 0.
    eipWriteCipAnswer(size > 0 ? bytes[0] : 0, answer, out);
}

void EipAdapter::dispatch(const EipCipRequest& request, const EipOriginator& from, EipCipAnswer& answer,
                          uint32_t& multicast)
{
    const uint16_t classId = request.path.classId;
    const bool served = classId == kCipIdentityClass || classId == kCipMessageRouterClass ||
                        classId == kCipAssemblyClass || classId == kCipConnectionManagerClass ||
                        classId == kCipPcccClass || classId == kCipTcpIpClass || classId == kCipEthernetLinkClass;
    // A class not listed goes to the host's object hook whatever its service, even one in the
    // vendor range.
    if (!served) {
        vendor(request, true, answer);
        return;
    }
    if (request.service >= kFirstVendorService && request.service <= kLastVendorService) {
        vendor(request, false, answer);
        return;
    }
    switch (classId) {
    case kCipIdentityClass: eipServeIdentity(request, facts_, answer); break;
    case kCipMessageRouterClass: eipServeMessageRouter(request, answer); break;
    case kCipAssemblyClass: assemblies_.serve(request, connections_.consumedOwned(), answer); break;
    case kCipConnectionManagerClass: connections_.serve(request, from, answer, multicast); break;
    case kCipPcccClass: eipServePccc(request, assemblies_, host_, answer); break;
    case kCipTcpIpClass: eipServeTcpIp(request, facts_, answer); break;
    // Stands for the Ethernet link class, the one left over after the served test. A class added
    // to that test needs its own case or it ends up here.
    default: eipServeEthernetLink(request, facts_, answer); break;
    }
}

void EipAdapter::unconnectedSend(const EipCipRequest& request, const EipOriginator& from, EipWriter& out,
                                 uint32_t& multicast, int depth)
{
    // Priority/time tick, time-out ticks, the embedded request (padded to
    // even), then the route path, which ends here: the request is ours.
    EipReader in(request.data, request.dataSize);
    in.skip(2);
    const uint16_t size = in.u16();
    const uint8_t* embedded = in.bytes(size);
    if (!in.good()) {
        EipCipAnswer answer;
        answer.fail(kCipNotEnoughData);
        eipWriteCipAnswer(request.service, answer, out);
        return;
    }
    // Uses the same out, so the originator gets the embedded request's answer itself, with no
    // wrapper around it.
    route(embedded, size, from, out, multicast, depth + 1);
}

void EipAdapter::multipleServices(const EipCipRequest& request, const EipOriginator& from, EipCipAnswer& answer,
                                  uint32_t& multicast, int depth)
{
    if (!request.path.hasInstance || request.path.instance != 1) {
        answer.fail(kCipPathUnknown);
        return;
    }
    // Service count, then each request's offset from the count field.
    EipReader in(request.data, request.dataSize);
    const uint16_t count = in.u16();
    const uint8_t* offsets = in.bytes(size_t(count) * 2);
    const size_t tableEnd = 2 + size_t(count) * 2;
    if (!in.good() || count == 0) {
        answer.fail(kCipNotEnoughData);
        return;
    }
    // Asking for one entry past the table yields the end of the data, which closes the last
    // request. With two requests, offsets 6 and 12 and 18 bytes of data, they span 6 to 12 and 12
    // to 18.
    auto offset = [&](size_t i) {
        return i < count ? size_t(offsets[2 * i] | (offsets[2 * i + 1] << 8)) : request.dataSize;
    };
    answer.data.u16(count);
    const size_t table = answer.data.size();
    answer.data.zeros(size_t(count) * 2);
    bool embeddedFailed = false;
    for (size_t i = 0; i < count && answer.data.good(); ++i) {
        const size_t start = offset(i);
        const size_t end = offset(i + 1);
        // Rejects a request that starts inside the offset table, ends before it starts or runs
        // past the data. Requests before it have been served by then; only their answers are
        // dropped.
        if (start < tableEnd || start > end || end > request.dataSize) {
            answer.clearData();
            answer.fail(kCipInvalidParameter);
            return;
        }
        const size_t at = answer.data.size();
        answer.data.put16(table + 2 * i, static_cast<uint16_t>(at));
        route(request.data + start, end - start, from, answer.data, multicast, depth + 1);
        // The general status is the third byte of an embedded answer, after the service and a
        // reserved byte. The size test makes sure it was written.
        embeddedFailed = embeddedFailed || (answer.data.size() > at + 2 && answer.buffer[at + 2] != kCipSuccess);
    }
    if (!answer.data.good()) {
        answer.clearData();
        answer.fail(kCipReplyTooLarge);
    } else if (embeddedFailed) {
        answer.status = kCipEmbeddedServiceError;
    }
}

// Asks the host's object hook for an unserved class, or its service hook for a vendor service on a
// served one. A non-zero return means not handled, and the response is then ignored.
void EipAdapter::vendor(const EipCipRequest& request, bool object, EipCipAnswer& answer)
{
    EIPS_USER_MSGRTR_REQ_FMT hookRequest{request.service,       request.path.classId,
                                         request.path.instance, request.path.attribute,
                                         request.data,          static_cast<uint16_t>(request.dataSize)};
    EIPS_USER_MSGRTR_RSP_FMT response{};
    const uint8_t refused =
        object ? host_.vendorObject(hookRequest, response) : host_.vendorService(hookRequest, response);
    if (refused != 0) {
        answer.fail(object ? kCipPathUnknown : kCipServiceNotSupported);
        return;
    }
    answer.fail(response.generalStatus);
    // The sizes come from the hook and are capped: 5 reported extended words become 2, and the
    // data copy stops at the end of the response's array.
    answer.extendedSize = std::min<uint8_t>(response.extendedStatusSize, 2);
    std::copy(response.extendedStatus, response.extendedStatus + answer.extendedSize, answer.extended);
    answer.data.bytes(response.data, std::min<size_t>(response.dataSize, sizeof response.data));
}
