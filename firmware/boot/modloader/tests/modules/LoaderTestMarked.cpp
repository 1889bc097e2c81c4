// A module whose one symbol shows whether it is loaded. A function, not a
// variable: two copies of one variable count as an ODR violation under
// AddressSanitizer, and the tests load this module twice.
extern "C" int loaderTestMarkedSymbol()
{
    return 1;
}
