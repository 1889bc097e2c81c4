// The start-up entry for the loader's tests: it counts its calls.
namespace {
int calls = 0;
}

extern "C" {

int loaderTestEntryCalls()
{
    return calls;
}

int lmsx()
{
    ++calls;
    return 0;
}
}
