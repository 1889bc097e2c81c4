// A program that misbehaves on request, for the test of scripts/tsan:
// "crash" reads address 0, "race" has two threads write one int unguarded.
#include <cstring>
#include <thread>

namespace {

int shared = 0;

void bump()
{
    for (int i = 0; i < 1000; ++i) {
        ++shared;
    }
}

// Not inlined: the compiler would otherwise see, and warn of, the read of 0.
[[gnu::noinline]] int readAddress(const volatile int* address) { return *address; }

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "crash") == 0) {
        return readAddress(nullptr);
    }
    if (argc == 2 && std::strcmp(argv[1], "race") == 0) {
        std::thread a(bump);
        std::thread b(bump);
        a.join();
        b.join();
        return 0;
    }
    return 2;
}
