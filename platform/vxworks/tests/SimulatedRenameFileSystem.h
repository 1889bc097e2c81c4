#pragma once
// The file systems the no-replace rename (vxworks/atomicReplace.h) meets,
// each doing its work in another stage, simulated for the life of a test:
// the no-replace flag; no flag but hard links (NFS, older kernels' FAT and
// CIFS mounts); neither (exFAT through FUSE).
#include "vxworks/atomicReplace.h"

enum class RenameFileSystem { WithFlag, WithoutFlag, WithoutFlagOrLinks };

class SimulatedRenameFileSystem {
public:
    explicit SimulatedRenameFileSystem(RenameFileSystem fileSystem)
    {
        atomicReplaceSimulateWithoutFlagForTests(fileSystem == RenameFileSystem::WithoutFlag);
        atomicReplaceSimulateWithoutLinksForTests(fileSystem == RenameFileSystem::WithoutFlagOrLinks);
    }
    ~SimulatedRenameFileSystem()
    {
        atomicReplaceSimulateWithoutFlagForTests(false);
        atomicReplaceSimulateWithoutLinksForTests(false);
    }
    SimulatedRenameFileSystem(const SimulatedRenameFileSystem&) = delete;
    SimulatedRenameFileSystem& operator=(const SimulatedRenameFileSystem&) = delete;
};
