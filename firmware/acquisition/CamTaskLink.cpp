// The registered camera task.
#include "acquisition/CamTaskLink.h"

#include <atomic>

namespace lmsx {

namespace {
std::atomic<CamTaskLink*> g_camTask{nullptr};
}  // namespace

CamTaskLink* CamTaskLink::Current() { return g_camTask.load(std::memory_order_acquire); }

void CamTaskLink::Register(CamTaskLink* link) { g_camTask.store(link, std::memory_order_release); }

}  // namespace lmsx
