// A module with a static constructor and a name that a later module defines again.
extern "C" {
int modTestBaseConstructed = 0;  // 42 once the static constructor has run
}

namespace {

struct MarkConstructed {
    MarkConstructed() { modTestBaseConstructed = 42; }
} markConstructed;

}  // namespace

extern "C" int modTestBaseValue() { return 41; }
extern "C" int modTestShared() { return 1; }
