#pragma once
// What the backup archive tests share: the engine that logs its callbacks,
// the backed-up sensor, and the independent peers (python3 zipfile and
// struct, unzip, zipinfo), run through the storage tests' command runner.
#include <string>
#include <vector>

#include "BackupTestEngine.h"
#include "storage/tests/StorageTestSupport.h"
#include "vxworks/tests/KernelTestSupport.h"

namespace flashlane_test {

using storagetest::readHostFile;
using storagetest::runCommand;
using storagetest::shellQuote;

// Every peer run is bounded by the peers' hang guard: a hung peer fails the test.
inline std::string PeerBound(const std::string& command)
{
    return ktest::peerGuarded(command);
}

inline std::string ZipPeer()
{
    return PeerBound("python3 -W ignore " LMSX_SOURCE_DIR "/updater/engine/tests/peers/zip_peer.py");
}

}  // namespace flashlane_test
