#pragma once
// Test support: runs a result item's python3 peer script (tests/peers/) once
// and hands back what it printed, and reads the hex texts the peers print
// bytes in. Each peer support header parses its own line protocol on top.
#include <string>

#include "storage/tests/StorageTestSupport.h"
#include "vxworks/tests/KernelTestSupport.h"

namespace lmsx {
namespace peer_script {

inline std::string path(const char* file)
{
    return std::string(LMSX_SOURCE_DIR) + "/firmware/tools/output/tests/peers/" + file;
}

// The script's standard output; `status` gets its exit status. A hung
// interpreter is ended by the peers' hang guard, so the test fails instead
// of hanging; -B leaves no byte-code files next to the peers.
inline std::string run(const char* file, const std::string& arguments, int* status)
{
    std::string command = ktest::peerGuarded("python3 -B " + storagetest::shellQuote(path(file)));
    if (!arguments.empty()) {
        command += " " + arguments;
    }
    return storagetest::runCommand(command, status);
}

// The bytes of a hex text; "-" stands for none.
inline std::string fromHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; hex != "-" && i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

}  // namespace peer_script
}  // namespace lmsx
