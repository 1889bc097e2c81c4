#pragma once
// The Connection Manager: Forward_Open and Forward_Close of class-1 I/O
// connections (consuming assembly 112 or the heartbeat 129, producing one of
// 100 to 104, point-to-point or multicast) and class-3 explicit connections
// to the Message Router, their time-outs, the production of T->O data at the
// requested packet interval and the consumption of O->T data.
#include <cstddef>
#include <cstdint>

#include "fieldbuskit/EipAssemblies.h"
#include "fieldbuskit/EipCip.h"
#include "fieldbuskit/EipHost.h"

// Extended status of connection failures (CIP Vol. 1, Table 3-5.29).
enum EipConnectionError : uint16_t {
    kCmDuplicateOpen = 0x0100,
    kCmTransportNotSupported = 0x0103,
    kCmOwnershipConflict = 0x0106,
    kCmConnectionNotFound = 0x0107,
    kCmInvalidConnectionType = 0x0108,
    kCmInvalidConnectionSize = 0x0109,
    kCmRpiNotSupported = 0x0111,
    kCmOutOfConnections = 0x0113,
    kCmProductMismatch = 0x0114,
    kCmDeviceTypeMismatch = 0x0115,
    kCmRevisionMismatch = 0x0116,
    kCmInvalidApplicationPath = 0x0117,
    kCmInvalidConfigurationPath = 0x0118,
    kCmInvalidSegment = 0x0315,
};

// Who a request came from.
struct EipOriginator {
    int socket = -1;
    uint32_t ip = 0;
};

class EipConnections {
public:
    static constexpr int kMaxConnections = 16;
    // A Forward_Open request as parsed (defined beside its parser).
    struct OpenRequest;

    EipConnections(EipAssemblies& assemblies, EipHost& host) : assemblies_(assemblies), host_(host) {}

    // Serves a request to the Connection Manager (Forward_Open,
    // Forward_Close). multicastAddress receives the T->O multicast address
    // of an opened multicast connection, else 0.
    void serve(const EipCipRequest& request, const EipOriginator& from, EipCipAnswer& answer,
               uint32_t& multicastAddress);

    // A class-1 datagram from ip; false when no connection takes it.
    bool consume(uint32_t ip, const uint8_t* data, size_t size);
    // A class-3 message on the socket's session: the connection's T->O id,
    // or false when the socket holds no connection of that O->T id.
    bool explicitMessage(int socket, uint32_t otId, uint32_t& toId);

    // Milliseconds passed: time-outs and T->O production.
    void elapse(uint32_t ms);
    // Drops the class-3 connections of a closed session.
    void dropSession(int socket);

    // The first open class-1 connection's packet interval in ms (T->O, or
    // O->T when it produces nothing); false when none is open.
    bool firstIoInterval(int& rpiMs) const;
    bool outputsValid() const;
    // True while a class-1 connection consumes assembly 112.
    bool consumedOwned() const;
    int openCount() const;

private:
    struct Slot;

    void forwardOpen(const EipCipRequest& request, const EipOriginator& from, EipCipAnswer& answer,
                     uint32_t& multicastAddress);
    void forwardClose(const EipCipRequest& request, EipCipAnswer& answer);
    // 0 when the request can be granted, else the extended status (and in
    // supported the size to tell, or -1).
    uint16_t check(const OpenRequest& open, int& supported) const;
    uint16_t checkIo(const OpenRequest& open, int& supported) const;
    void open(const OpenRequest& request, const EipOriginator& from, Slot& slot);
    void produce(Slot& slot);
    Slot* findByTriad(uint16_t serial, uint16_t vendor, uint32_t originatorSerial);
    uint32_t newId();

    EipAssemblies& assemblies_;
    EipHost& host_;
    struct Slot {
        bool used = false;
        uint8_t transportClass = 0;
        uint16_t serial = 0;
        uint16_t vendor = 0;
        uint32_t originatorSerial = 0;
        uint32_t otId = 0;
        uint32_t toId = 0;
        int socket = -1;
        uint32_t originatorIp = 0;
        uint16_t consumedInstance = 0;  // 0: consumes nothing
        uint16_t consumedWords = 0;
        bool consumedVariable = false;
        uint16_t producedInstance = 0;  // 0: produces nothing
        uint16_t producedWords = 0;
        uint32_t otRpiUs = 0;
        uint32_t toRpiUs = 0;
        uint32_t timeoutMs = 0;
        uint32_t silentMs = 0;
        uint32_t sinceProducedMs = 0;
        uint32_t destination = 0;
        uint32_t producedCount = 0;
        uint16_t producedSequence = 0;
        bool heard = false;
        uint32_t lastHeardCount = 0;
        uint16_t lastSequence = 0;
        bool run = false;
    };
    Slot slots_[kMaxConnections];
    uint32_t nextId_ = 0x10000;
};
