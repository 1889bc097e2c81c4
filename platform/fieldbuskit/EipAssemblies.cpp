/*
 * Maps CIP assembly requests onto the word arrays that the host hands out. bind() must run first:
 * it fills a small list of instance, size and pointer that find() searches, and the other methods
 * work from that list, so an instance missing there counts as unknown or empty. serve() handles
 * explicit messages and reaches the words through read() and write(), which take the host's data
 * lock themselves.
 */
#include "fieldbuskit/EipAssemblies.h"

namespace {

constexpr uint16_t kDataAttribute = 3;
constexpr uint16_t kSizeAttribute = 4;

bool isEmptyInstance(uint16_t instance)
{
    return instance == EIPS_USEROBJ_ASM_CONFIG_INST || instance == EIPS_USEROBJ_ASM_HEARTBEAT_INST;
}

}  // namespace

bool EipAssemblies::bind(uint16_t& refused)
{
    boundCount_ = 0;
    auto ask = [&](const unsigned short* instances, const unsigned short* sizes, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            // The host gets a copy that it may change; the bound entry keeps the size from the
            // table.
            uint16_t size = sizes[i];
            uint16_t* data = host_.assembly(instances[i], &size);
            if (data == nullptr) {
                refused = instances[i];
                return false;
            }
            bound_[boundCount_++] = {instances[i], sizes[i], data};
        }
        return true;
    };
    // One consumed and five produced instances fill the six entries of bound_, so asking for more
    // needs a larger array. The first refusal stops the asking.
    return ask(EIPS_USEROBJ_ASM_O2T_INST_TAB, EIPS_USEROBJ_ASM_O2T_SIZE_TAB, 1) &&
           ask(EIPS_USEROBJ_ASM_T2O_INST_TAB, EIPS_USEROBJ_ASM_T2O_SIZE_TAB, 5);
}

const EipAssemblies::Bound* EipAssemblies::find(uint16_t instance) const
{
    for (int i = 0; i < boundCount_; ++i) {
        if (bound_[i].instance == instance) {
            return &bound_[i];
        }
    }
    return nullptr;
}

bool EipAssemblies::isConsumed(uint16_t instance) const
{
    return instance == EIPS_USEROBJ_ASM_O2T_INST_TAB[0] && find(instance) != nullptr;
}

bool EipAssemblies::isProduced(uint16_t instance) const
{
    return find(instance) != nullptr && !isConsumed(instance);
}

uint16_t EipAssemblies::words(uint16_t instance) const
{
    const Bound* bound = find(instance);
    return bound != nullptr ? bound->words : 0;
}

bool EipAssemblies::fits(uint16_t instance, uint16_t words)
{
    return find(instance) != nullptr && host_.assembly(instance, &words) != nullptr;
}

void EipAssemblies::read(uint16_t instance, uint16_t first, uint16_t count, EipWriter& out)
{
    const Bound* bound = find(instance);
    // The sum is taken in 32 bits: first 65535 with count 2 gives 65537 and is refused. A refused
    // range writes nothing to out.
    if (bound == nullptr || uint32_t(first) + count > bound->words) {
        return;
    }
    host_.lockData();
    for (uint16_t i = 0; i < count; ++i) {
        out.u16(bound->data[first + i]);
    }
    host_.unlockData();
}

void EipAssemblies::write(uint16_t instance, uint16_t first, const uint8_t* data, uint16_t count)
{
    const Bound* bound = find(instance);
    if (bound == nullptr || uint32_t(first) + count > bound->words) {
        return;
    }
    host_.lockData();
    for (uint16_t i = 0; i < count; ++i) {
        // Bytes 34 12 become the word 0x1234.
        bound->data[first + i] = static_cast<uint16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    host_.unlockData();
}

void EipAssemblies::serve(const EipCipRequest& request, bool consumedOwned, EipCipAnswer& answer)
{
    const uint16_t instance = request.path.instance;
    const Bound* bound = find(instance);
    if (!request.path.hasInstance || (bound == nullptr && !isEmptyInstance(instance))) {
        answer.fail(kCipPathUnknown);
        return;
    }
    const uint16_t words = bound != nullptr ? bound->words : 0;
    const uint16_t attribute = request.path.hasAttribute ? request.path.attribute : 0;
    // Tested ahead of the service, so a Get or Set that names another attribute, or none, gets an
    // attribute error and other services get a service error.
    if (attribute != kDataAttribute && attribute != kSizeAttribute) {
        answer.fail(request.service == kCipGetAttributeSingle || request.service == kCipSetAttributeSingle
                        ? kCipAttributeNotSupported
                        : kCipServiceNotSupported);
        return;
    }
    if (request.service == kCipGetAttributeSingle) {
        if (attribute == kSizeAttribute) {
            answer.data.u16(static_cast<uint16_t>(words * 2));
        } else {
            // For an instance without data read() finds nothing bound, so the answer succeeds with
            // empty data.
            read(instance, 0, words, answer.data);
        }
        return;
    }
    if (request.service != kCipSetAttributeSingle) {
        answer.fail(kCipServiceNotSupported);
    } else if (attribute != kDataAttribute || !isConsumed(instance)) {
        answer.fail(kCipAttributeNotSettable);
    } else if (consumedOwned) {
        // An explicit write would compete with the cyclic data of the owning connection.
        answer.fail(kCipObjectStateConflict);
    } else if (request.dataSize != size_t(words) * 2) {
        answer.fail(request.dataSize < size_t(words) * 2 ? kCipNotEnoughData : kCipTooMuchData);
    } else {
        write(instance, 0, request.data, words);
        // write() has released the data lock by now, so this call does not run under it.
        host_.assemblyWritten(instance, words);
    }
}
