// The product's identities, as start-up makes them known.
#include "script/ProductIdentity.h"

#include <atomic>

namespace lmsx {

namespace {

ProductIdentity defaultIdentity()
{
    return ProductIdentity{LMSX_R8_PLATFORM, SONY_CCD_640_480_IMAGER};
}

std::atomic<ProductIdentitySource> g_source{&defaultIdentity};

}  // namespace

void setProductIdentitySource(ProductIdentitySource source)
{
    g_source.store(source != nullptr ? source : &defaultIdentity);
}

ProductIdentity currentProductIdentity()
{
    return g_source.load()();
}

}  // namespace lmsx
