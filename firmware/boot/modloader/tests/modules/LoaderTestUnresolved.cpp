// A module that needs a function no module defines: it cannot be loaded,
// and its own symbol must not stay behind.
extern "C" {
int loaderTestNowhere();
int loaderTestUnresolvedSymbol()
{
    return loaderTestNowhere();
}
}
