#pragma once
// Scoped takes of the camera file's two locks, always in the order write lock,
// then read lock. Internal to the camera-file sources.
#include "storage/CameraFileIO.h"

namespace lmsx {

// One of the two locks for a scope (a save takes the write lock alone).
class CameraFileLock {
public:
    explicit CameraFileLock(SEM_ID lock) : m_lock(lock) { semTake(m_lock, WAIT_FOREVER); }
    ~CameraFileLock() { semGive(m_lock); }
    CameraFileLock(const CameraFileLock&) = delete;
    CameraFileLock& operator=(const CameraFileLock&) = delete;

private:
    SEM_ID m_lock;
};

class CameraFileReadLock : public CameraFileLock {
public:
    CameraFileReadLock() : CameraFileLock(CameraFileIO::m_sync_fileio_rw) {}
};

// Both locks; releaseRead gives the read lock early, so that a setter can save
// while it still holds the write lock.
class CameraFileWriteLock {
public:
    CameraFileWriteLock()
    {
        semTake(CameraFileIO::m_sync_fileio_wf, WAIT_FOREVER);
        semTake(CameraFileIO::m_sync_fileio_rw, WAIT_FOREVER);
    }
    ~CameraFileWriteLock()
    {
        releaseRead();
        semGive(CameraFileIO::m_sync_fileio_wf);
    }
    void releaseRead()
    {
        if (m_readHeld) {
            semGive(CameraFileIO::m_sync_fileio_rw);
            m_readHeld = false;
        }
    }
    CameraFileWriteLock(const CameraFileWriteLock&) = delete;
    CameraFileWriteLock& operator=(const CameraFileWriteLock&) = delete;

private:
    bool m_readHeld = true;
};

}  // namespace lmsx
