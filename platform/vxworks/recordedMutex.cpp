// The hold is recorded once the mutex is taken and forgotten before it is
// given back, so that a record never names a lock the thread does not hold.
#include "vxworks/recordedMutex.h"

#include "vxworks/kernelCore.h"

void RecordedMutex::lock()
{
    mutex_.lock();
    vxk::holdRecord(this, [](void* self) { static_cast<RecordedMutex*>(self)->mutex_.unlock(); });
}

void RecordedMutex::unlock()
{
    vxk::holdForget(this);
    mutex_.unlock();
}

void RecordedSharedMutex::lock()
{
    mutex_.lock();
    vxk::holdRecord(this, [](void* self) { static_cast<RecordedSharedMutex*>(self)->mutex_.unlock(); });
}

void RecordedSharedMutex::unlock()
{
    vxk::holdForget(this);
    mutex_.unlock();
}

void RecordedSharedMutex::lock_shared()
{
    mutex_.lock_shared();
    vxk::holdRecord(this, [](void* self) { static_cast<RecordedSharedMutex*>(self)->mutex_.unlock_shared(); });
}

void RecordedSharedMutex::unlock_shared()
{
    vxk::holdForget(this);
    mutex_.unlock_shared();
}
