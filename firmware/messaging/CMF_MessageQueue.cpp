// Thin owner of a kernel message queue.
#include "messaging/CMF_MessageQueue.h"

namespace lmsx {

// Wraps one VxWorks message queue and maps kernel results to 0 or 1 for sending, and to a count or
// -1 for receiving and counting. Both public sends differ only in the timeout they give
// sendWaiting, and the short receive forwards to the timed one. A failed msgQCreate leaves a null
// handle, which the destructor skips.
CMF_MessageQueue::CMF_MessageQueue(int maxMessages, int maxMessageLength)
    : m_queue(msgQCreate(maxMessages, maxMessageLength, MSG_Q_FIFO))
{
}

CMF_MessageQueue::~CMF_MessageQueue()
{
    if (m_queue != nullptr) {
        msgQDelete(m_queue);
    }
}

int CMF_MessageQueue::send(const void* message, int length) { return sendWaiting(message, length, WAIT_FOREVER); }

int CMF_MessageQueue::noWaitSend(const void* message, int length) { return sendWaiting(message, length, NO_WAIT); }

int CMF_MessageQueue::sendWaiting(const void* message, int length, int timeoutTicks)
{
    // Without this test the cast below would turn -1 into a length of 4294967295.
    if (length < 0) {
        return 1;
    }
    const STATUS status = msgQSend(m_queue, static_cast<const char*>(message), static_cast<unsigned>(length),
                                   timeoutTicks, MSG_PRI_NORMAL);
    return status == OK ? 0 : 1;
}

int CMF_MessageQueue::receive(void* buffer, int bufferSize) { return receive(buffer, bufferSize, WAIT_FOREVER); }

int CMF_MessageQueue::receive(void* buffer, int bufferSize, int timeoutTicks)
{
    if (bufferSize < 0) {
        return -1;
    }
    const int received = msgQReceive(m_queue, static_cast<char*>(buffer), static_cast<unsigned>(bufferSize), timeoutTicks);
    // 0 is a valid result, a message of no bytes, so only negative results become -1.
    return received < 0 ? -1 : received;
}

int CMF_MessageQueue::numberMessages()
{
    const int n = msgQNumMsgs(m_queue);
    return n < 0 ? -1 : n;
}

}  // namespace lmsx
