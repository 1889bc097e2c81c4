#pragma once
// PcHandlerRequest: one PC message as a handler sees it: the request, the status
// word of its reply and the way the reply leaves. Handlers run on the
// dispatcher's task, one message at a time.
#include <cstdint>
#include <functional>

#include "messaging/CMF_Command_VAR.h"
#include "messaging/CMF_Reply_VAR.h"
#include "runtime/rootwork/TaskList.h"

namespace lmsx {

// The status word of a reply.
enum PcStatus : int32_t {
    PC_DONE = 0,
    PC_WRONG_TYPE = 1,  // wrong type tag, too few elements, or a value not accepted
    PC_FAILED = 2,      // a service reported failure or a setting was rejected
    PC_REFUSED = 3,     // not in a state that allows it (not idle, INI file not loaded)
};

class PcHandlerRequest {
public:
    // Sends one reply to the PC; the reply and its data stay the caller's.
    using Sender = std::function<void(CMF_Reply_VAR&)>;

    PcHandlerRequest(CMF_Command_VAR& request, Sender send) : m_request(request), m_send(std::move(send)) {}

    uint32_t id() const { return m_request.messageType; }
    const CMF_Variant& value() { return m_request.getParam1(); }
    bool hasTag(uint16_t tag) { return value().tag == tag; }

    // The status word; every message starts at PC_DONE.
    int32_t status = PC_DONE;

    // The status word, no variant, under the request's id or another one.
    void reply() { replyAs(id()); }
    void replyAs(uint32_t replyId);
    // The status word and a variant (its data stay the caller's).
    void reply(const CMF_Variant& value);

private:
    CMF_Command_VAR& m_request;
    Sender m_send;
};

// True when the inspection manager reports idle (mode 3); rows that work only
// in idle refuse otherwise.
bool inspectionIsIdle();

// Posts a new command to a task; the receiver owns it and the variant's data
// once queued. When nothing is registered under the id or the queue refuses,
// the command and its data are freed here. True when queued.
bool postNew(TASK_ID receiver, uint32_t id, const CMF_Variant& value = CMF_Variant{});

// A variant of one scalar of the given tag (8, 16 or 32 bits wide).
CMF_Variant scalarVariant(uint16_t tag, uint32_t value);

}  // namespace lmsx
