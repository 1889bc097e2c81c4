// Extraction of one field of an ISO/IEC 15434 envelope (or of a plain
// message) from decoded barcode data. The input's first byte is the
// qualifier word, the second the output capacity, the third the length of
// the identifier that follows; the rest is the message.
#include <cstring>
#include <memory>
#include <string>

#include "FuzzHarness.h"
#include "script/StringFunctions.h"

using namespace lmsx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) {
        return 0;
    }
    const uint32_t qualifiers = data[0];
    const unsigned capacity = data[1];
    const size_t idLength = data[2] < size - 3 ? data[2] : size - 3;
    const std::string identifier = fuzz::bytesOf(data + 3, idLength);
    const std::string message = fuzz::bytesOf(data + 3 + idLength, size - 3 - idLength);

    // Exactly `capacity` bytes (at least one, to tell a write at capacity 0).
    auto output = std::make_unique<char[]>(capacity > 0 ? capacity : 1);
    output[0] = '#';
    unsigned cap = capacity;
    const bool found = StringFunctions::getInstance()->parseADCString(
        message.c_str(), identifier.c_str(), qualifiers, output.get(), cap);
    if (capacity == 0) {
        fuzz::check(!found && cap == 0 && output[0] == '#', "capacity 0 touches nothing");
        return 0;
    }
    if (found) {
        fuzz::check(cap < capacity && std::strlen(output.get()) == cap, "field within the output");
        fuzz::check(std::strstr(message.c_str(), output.get()) != nullptr, "field taken from the message");
    } else {
        fuzz::check(cap == 0 && output[0] == '\0', "failure leaves an empty output");
    }
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    const auto input = [](uint8_t qualifiers, uint8_t capacity, const std::string& id,
                          const std::string& message) {
        return std::string{static_cast<char>(qualifiers), static_cast<char>(capacity),
                           static_cast<char>(id.size())} +
               id + message;
    };
    const std::string envelope = std::string("[)>\x1E") + "06\x1D" + "1PABC\x1D" + "Q12\x1E\x04";
    seeds.add("envelope-field", input(0, 32, "Q", envelope));
    seeds.add("envelope-no-id", input(QUAL_REMOVE_ADC_ID | QUAL_IGNORE_CASE, 32, "1p", envelope));
    seeds.add("envelope-tight", input(QUAL_REMOVE_ADC_ID, 3, "Q", envelope));
    seeds.add("plain-message", input(QUAL_REMOVE_ADC_ID, 8, "Q", "Q1234567890"));
    seeds.add("other-format", input(0, 32, "Q", std::string("[)>\x1E") + "05\x1DQ1\x1D\x04"));
}
