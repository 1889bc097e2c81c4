// A module that needs ModTestBase and defines one of its names again.
extern "C" int modTestBaseValue();

extern "C" int modTestUserValue() { return modTestBaseValue() + 1; }
extern "C" int modTestShared() { return 2; }
