#pragma once
// CMF_MessageQueue: owns one kernel message queue of fixed-size messages,
// copied in and out; waiting senders and receivers are served in order.
#include "vxworks/msgQLib.h"

namespace lmsx {

class CMF_MessageQueue {
public:
    CMF_MessageQueue(int maxMessages, int maxMessageLength);
    ~CMF_MessageQueue();
    CMF_MessageQueue(const CMF_MessageQueue&) = delete;
    CMF_MessageQueue& operator=(const CMF_MessageQueue&) = delete;

    // Queues a copy of the message, waiting for room. 0 when queued, 1 when not.
    int send(const void* message, int length);
    // As send, but fails at once (1) when the queue is full. Callable from an
    // interrupt handler.
    int noWaitSend(const void* message, int length);
    // Waits for a message; returns the bytes copied into buffer, -1 on failure.
    int receive(void* buffer, int bufferSize);
    // Waits at most timeoutTicks clock ticks (NO_WAIT, WAIT_FOREVER allowed);
    // -1 when nothing arrived in time.
    int receive(void* buffer, int bufferSize, int timeoutTicks);
    // Messages waiting, or -1.
    int numberMessages();

private:
    int sendWaiting(const void* message, int length, int timeoutTicks);

    MSG_Q_ID m_queue;
};

}  // namespace lmsx
