#pragma once
// Message queues of fixed-size messages, copied in and out.
#include "vxworks/vxTypes.h"

struct msg_q;
using MSG_Q_ID = msg_q*;

constexpr int MSG_Q_FIFO = 0x0;
constexpr int MSG_Q_PRIORITY = 0x1;
constexpr int MSG_PRI_NORMAL = 0;
constexpr int MSG_PRI_URGENT = 1;

// MSG_Q_PRIORITY serves waiting tasks by priority, MSG_Q_FIFO in arrival order.
// nullptr for a size below 1 message or 0 bytes.
MSG_Q_ID msgQCreate(int maxMsgs, int maxMsgLength, int options);
// Waiting senders and receivers are released with ERROR.
STATUS msgQDelete(MSG_Q_ID q);
// Waits for room up to timeout ticks. With NO_WAIT it may be called from an
// interrupt handler; a full queue then returns ERROR at once. ERROR for a
// message longer than the queue's messages.
// MSG_PRI_URGENT puts the message at the head of the queue.
STATUS msgQSend(MSG_Q_ID q, const char* buffer, unsigned nBytes, int timeout, int priority);
// Returns the number of bytes copied (at most maxNBytes: a longer message is
// cut), or ERROR on time-out. Interrupt handlers may only use NO_WAIT.
int msgQReceive(MSG_Q_ID q, char* buffer, unsigned maxNBytes, int timeout);
// Number of messages waiting, or ERROR for a bad id.
int msgQNumMsgs(MSG_Q_ID q);
