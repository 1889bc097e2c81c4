#pragma once
// The EtherNet/IP adapter engine: encapsulation sessions over TCP, the
// unconnected-message datagrams, the Message Router and the objects behind
// it, and the class-1 I/O datagrams. It owns no socket: answers and I/O
// data go out through its host, and everything runs on the caller's task.
#include <cstddef>
#include <cstdint>

#include "fieldbuskit/EipAssemblies.h"
#include "fieldbuskit/EipCip.h"
#include "fieldbuskit/EipConnections.h"
#include "fieldbuskit/EipFramer.h"
#include "fieldbuskit/EipHost.h"

// Encapsulation commands (EtherNet/IP adaptation of CIP, 2-3.2).
enum EipCommand : uint16_t {
    kEipNop = 0x0000,
    kEipListServices = 0x0004,
    kEipListIdentity = 0x0063,
    kEipListInterfaces = 0x0064,
    kEipRegisterSession = 0x0065,
    kEipUnRegisterSession = 0x0066,
    kEipSendRRData = 0x006F,
    kEipSendUnitData = 0x0070,
};

// Encapsulation status codes.
enum EipEncapStatus : uint32_t {
    kEipStatusSuccess = 0x0000,
    kEipStatusInvalidCommand = 0x0001,
    kEipStatusIncorrectData = 0x0003,
    kEipStatusInvalidSession = 0x0064,
    kEipStatusInvalidLength = 0x0065,
    kEipStatusUnsupportedProtocol = 0x0069,
};

class EipAdapter {
public:
    static constexpr int kMaxSessions = 20;
    // The largest answer frame the adapter writes.
    static constexpr size_t kMaxAnswerSize = 1024;

    explicit EipAdapter(EipHost& host);
    EipAdapter(const EipAdapter&) = delete;
    EipAdapter& operator=(const EipAdapter&) = delete;

    // Binds the assemblies. Returns false with the instance the host
    // refused; the adapter then stays unstarted and ignores every input.
    bool bind(uint16_t& refused);
    bool started() const { return started_; }
    // What the identity, TCP/IP and Ethernet link objects report.
    void setFacts(const EipDeviceFacts& facts) { facts_ = facts; }

    // A new TCP connection; closed through the host when no session record is free.
    void accept(int socket);
    // Stream bytes of a connection, any split.
    void tcpData(int socket, const uint8_t* data, size_t count);
    // The connection is gone: its record and class-3 connections are dropped.
    void tcpClosed(int socket);
    // One unconnected-message datagram from ip:port.
    void udpData(uint32_t ip, uint16_t port, const uint8_t* data, size_t count);
    // One class-1 datagram from ip.
    void ioData(uint32_t ip, const uint8_t* data, size_t count);
    // Milliseconds passed.
    void elapse(uint32_t ms) { connections_.elapse(ms); }

    EipConnections& connections() { return connections_; }

    // Serves one whole encapsulation frame (frame holds the header and at
    // least the data its length names) from a session's socket, or from a
    // datagram when socket is -1. Writes the answer frame into out
    // (kMaxAnswerSize bytes) and returns its size, 0 when none is due;
    // close is set when the session must end.
    size_t serveFrame(int socket, uint32_t peer, const uint8_t* frame, size_t size, uint8_t* out, bool& close);

private:
    struct Session {
        int socket = -1;
        uint32_t handle = 0;
        EipFramer framer;
    };
    struct Header;

    Session* findSession(int socket);
    void registerSession(Session* session, EipReader& in, Header& answer, EipWriter& out);
    void sendRRData(const EipOriginator& from, EipReader& in, Header& answer, EipWriter& out);
    void sendUnitData(const EipOriginator& from, EipReader& in, EipWriter& out, bool& silent);
    // Serves one Message Router request and writes its answer; multicast
    // receives the address of a multicast connection it opened.
    void route(const uint8_t* request, size_t size, const EipOriginator& from, EipWriter& out, uint32_t& multicast,
               int depth);
    void dispatch(const EipCipRequest& request, const EipOriginator& from, EipCipAnswer& answer, uint32_t& multicast);
    void unconnectedSend(const EipCipRequest& request, const EipOriginator& from, EipWriter& out, uint32_t& multicast,
                         int depth);
    // The Message Router's Multiple Service Packet: each embedded request
    // served in turn, their answers behind a table of offsets.
    void multipleServices(const EipCipRequest& request, const EipOriginator& from, EipCipAnswer& answer,
                          uint32_t& multicast, int depth);
    void vendor(const EipCipRequest& request, bool object, EipCipAnswer& answer);

    EipHost& host_;
    EipDeviceFacts facts_;
    EipAssemblies assemblies_;
    EipConnections connections_;
    bool started_ = false;
    Session sessions_[kMaxSessions];
    uint32_t handleCount_ = 0;
};
