// The hand-set time base of the storage tests, linked into these tests too.
#include "storage/tests/FakeTimeBase.cpp"
