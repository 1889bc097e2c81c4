// A module without a shared-object name of its own.
extern "C" int modTestPlainValue() { return 3; }
