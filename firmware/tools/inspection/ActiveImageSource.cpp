/*
 * Keeps the one registered provider in an atomic pointer, which current() and setCurrent() read
 * and replace whole.
 */
#include "tools/inspection/ActiveImageSource.h"

#include <atomic>

namespace lmsx {

namespace {

std::atomic<ActiveImageSource*> registered{nullptr};

}  // namespace

ActiveImageSource* ActiveImageSource::current() { return registered.load(); }

void ActiveImageSource::setCurrent(ActiveImageSource* source) { registered.store(source); }

}  // namespace lmsx
