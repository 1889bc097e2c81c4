// The unit-test module the loader reloads on request.
extern "C" int loaderTestUnitSymbol()
{
    return 1;
}
