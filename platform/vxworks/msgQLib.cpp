// Message queues of fixed-size messages. A message posted while a receiver
// waits goes straight to it; a receive that makes room admits the first
// waiting sender's message.
#include "vxworks/msgQLib.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>

#include "vxworks/intLib.h"
#include "vxworks/kernelCore.h"

using vxk::KernelLock;
using vxk::Waiter;

struct msg_q {
    msg_q(int max, unsigned length, int options)
        : maxMsgs(max), maxLength(length), receivers((options & MSG_Q_PRIORITY) != 0),
          senders((options & MSG_Q_PRIORITY) != 0)
    {
    }

    int maxMsgs;
    unsigned maxLength;
    std::deque<std::string> messages;
    vxk::WaitQueue receivers;  // only while the queue is empty
    vxk::WaitQueue senders;    // only while it is full
};

namespace {

void postLocked(msg_q* q, std::string&& message, bool urgent)
{
    if (Waiter* r = q->receivers.first()) {
        r->message = std::move(message);
        vxk::wakeLocked(*r, Waiter::State::Granted);
    } else if (urgent) {
        q->messages.push_front(std::move(message));
    } else {
        q->messages.push_back(std::move(message));
    }
}

void admitSenderLocked(msg_q* q)
{
    Waiter* s = q->senders.first();
    if (s && static_cast<int>(q->messages.size()) < q->maxMsgs) {
        postLocked(q, std::move(s->message), s->urgent);
        vxk::wakeLocked(*s, Waiter::State::Granted);
    }
}

// A receiver deleted after a message was handed to it puts the message back
// at the head, where it was, even if senders have filled the queue since:
// losing it would be worse than one message over the limit.
void undoReceive(Waiter& w, void* object)
{
    auto* q = static_cast<msg_q*>(object);
    if (vxk::objectLiveLocked(q)) {
        postLocked(q, std::move(w.message), true);
    }
}

void releaseAll(vxk::WaitQueue& queue)
{
    while (Waiter* w = queue.first()) {
        vxk::wakeLocked(*w, Waiter::State::Failed);
    }
}

}  // namespace

MSG_Q_ID msgQCreate(int maxMsgs, int maxMsgLength, int options)
{
    if (maxMsgs <= 0 || maxMsgLength < 0) {
        return nullptr;
    }
    auto* q = new msg_q(maxMsgs, static_cast<unsigned>(maxMsgLength), options);
    KernelLock lock;
    vxk::objectAddLocked(q);
    return q;
}

STATUS msgQDelete(MSG_Q_ID q)
{
    KernelLock lock;
    if (!vxk::objectLiveLocked(q)) {
        return ERROR;
    }
    releaseAll(q->receivers);
    releaseAll(q->senders);
    vxk::objectRemoveLocked(q);
    delete q;
    return OK;
}

STATUS msgQSend(MSG_Q_ID q, const char* buffer, unsigned nBytes, int timeout, int priority)
{
    bool handler = intContext();
    if ((handler && timeout != NO_WAIT) || (!buffer && nBytes > 0)) {
        return ERROR;
    }
    {
        KernelLock lock;
        if (!vxk::objectLiveLocked(q) || nBytes > q->maxLength) {
            return ERROR;
        }
    }
    // Copied with the kernel unlocked: a bad buffer faults with nothing held.
    vxk::touchForRead(buffer, nBytes);
    std::string message(buffer ? buffer : "", nBytes);
    KernelLock lock;
    if (!vxk::objectLiveLocked(q)) {
        return ERROR;  // deleted meanwhile
    }
    vxk::suspendPointLocked();
    bool urgent = priority == MSG_PRI_URGENT;
    if (!q->receivers.empty() || static_cast<int>(q->messages.size()) < q->maxMsgs) {
        postLocked(q, std::move(message), urgent);
        return OK;
    }
    if (timeout == NO_WAIT) {
        return ERROR;
    }
    Waiter w;
    w.message = std::move(message);
    w.urgent = urgent;
    Waiter::State state = vxk::blockLocked(w, &q->senders, timeout);
    w.consumed = true;
    return state == Waiter::State::Granted ? OK : ERROR;
}

int msgQReceive(MSG_Q_ID q, char* buffer, unsigned maxNBytes, int timeout)
{
    if ((intContext() && timeout != NO_WAIT) || (!buffer && maxNBytes > 0)) {
        return ERROR;
    }
    unsigned longest = 0;
    {
        KernelLock lock;
        if (!vxk::objectLiveLocked(q)) {
            return ERROR;
        }
        longest = q->maxLength;
    }
    // Before a message is taken: a bad buffer faults with nothing taken or held.
    vxk::touchForWrite(buffer, std::min(maxNBytes, longest));
    std::string message;
    {
        KernelLock lock;
        if (!vxk::objectLiveLocked(q)) {
            return ERROR;
        }
        vxk::suspendPointLocked();
        if (!q->messages.empty()) {
            message = std::move(q->messages.front());
            q->messages.pop_front();
            admitSenderLocked(q);
        } else {
            if (timeout == NO_WAIT) {
                return ERROR;
            }
            Waiter w;
            w.undo = undoReceive;
            w.object = q;
            Waiter::State state = vxk::blockLocked(w, &q->receivers, timeout);
            w.consumed = true;
            if (state != Waiter::State::Granted) {
                return ERROR;
            }
            message = std::move(w.message);
        }
    }
    size_t n = std::min<size_t>(message.size(), maxNBytes);
    if (n > 0) {
        std::memcpy(buffer, message.data(), n);
    }
    return static_cast<int>(n);
}

int msgQNumMsgs(MSG_Q_ID q)
{
    KernelLock lock;
    if (!vxk::objectLiveLocked(q)) {
        return ERROR;
    }
    return static_cast<int>(q->messages.size());
}
