// lmsx-rcmd-root: lays out a data root for the remote-command end-to-end
// test: the sample's camera file with comm port ip1 on the given TCP port
// and the remote command channel enabled on it, the given script as
// inspection 1, and the sample images.
//
//   lmsx-rcmd-root <data-root> <script> <ip1 port>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "SampleLayout.h"
#include "storage/LMSXFileIO.h"
#include "vxworks/ioLib.h"

namespace {

bool enableChannelOnIp1()
{
    lmsx::LMSXFileIO* file = lmsx::LMSXFileIO::Instance();
    lmsx::TY_FILEIO_RCC_CONFIG config{};
    if (!file->get_rcc_config(lmsx::FILEIO_RCC0, config)) {
        return false;
    }
    config.enabled = 1;
    config.port = lmsx::IP1;
    return file->set_rcc_config(lmsx::FILEIO_RCC0, &config) && file->Save(true) == 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: lmsx-rcmd-root <data-root> <script> <ip1 port>\n");
        return 64;
    }
    const std::string root = argv[1];
    std::ifstream in(argv[2], std::ios::binary);
    std::stringstream script;
    script << in.rdbuf();
    const long port = std::strtol(argv[3], nullptr, 10);
    if (!in || script.str().empty() || port <= 0 || port > 65535) {
        std::fprintf(stderr, "lmsx-rcmd-root: no script in %s, or no port number in \"%s\"\n", argv[2], argv[3]);
        return 64;
    }
    std::filesystem::create_directories(std::filesystem::path(root) / "Tffs0");
    volumeSetDataRoot(root);
    if (!lmsx::sample::writeCameraFile(static_cast<uint32_t>(port)) || !enableChannelOnIp1() ||
        !lmsx::sample::storeInspection("remote", script.str()) || !lmsx::sample::writeSampleImages(root)) {
        std::fprintf(stderr, "lmsx-rcmd-root: the inspection could not be laid out on %s\n", root.c_str());
        return 1;
    }
    std::printf("lmsx-rcmd-root: remote-command inspection 1 laid out on %s (ip1 port %ld)\n", root.c_str(), port);
    return 0;
}
