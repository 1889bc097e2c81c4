#pragma once
// Binary, counting and mutual-exclusion semaphores.
// Mutexes are recursive, owned (only the owner gives) and priority-inheriting.
#include "vxworks/vxTypes.h"

struct semaphore;
using SEM_ID = semaphore*;

// Options. Waiting tasks are served in arrival order, or by priority with
// SEM_Q_PRIORITY. A task owning a SEM_DELETE_SAFE mutex is protected from
// deletion as by taskSafe(); the owner of a contended SEM_INVERSION_SAFE mutex
// runs at its most urgent waiter's priority until it gives up its last such
// mutex.
constexpr int SEM_Q_FIFO = 0x0;
constexpr int SEM_Q_PRIORITY = 0x1;
constexpr int SEM_DELETE_SAFE = 0x4;
constexpr int SEM_INVERSION_SAFE = 0x8;

enum SEM_B_STATE { SEM_EMPTY = 0, SEM_FULL = 1 };

SEM_ID semBCreate(int options, SEM_B_STATE initialState);
SEM_ID semCCreate(int options, int initialCount);
SEM_ID semMCreate(int options);
// timeout in clock ticks, NO_WAIT or WAIT_FOREVER. ERROR on time-out, on a bad
// id, when the semaphore is deleted while waiting, and in an interrupt handler.
// OK when taken, or when released by semFlush().
STATUS semTake(SEM_ID sem, int timeout);
// Giving a full binary semaphore changes nothing; a mutex given by a task that
// does not own it returns ERROR.
STATUS semGive(SEM_ID sem);
// Wakes every waiter without changing the semaphore's state. ERROR for a mutex.
STATUS semFlush(SEM_ID sem);
// Waiters are released with ERROR.
STATUS semDelete(SEM_ID sem);
