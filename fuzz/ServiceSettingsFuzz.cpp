// The data-root settings files of the target shell and the FTP server: the
// input is the file's content, read by both services. Whatever the file
// holds, the login stays one line each, a port the file cannot give leaves
// the default, and no session cap or time-out is ever zero.
#include <fstream>
#include <string>

#include "FuzzHarness.h"
#include "vxworks/ftpServer.h"
#include "vxworks/shellLib.h"

namespace {

void writeSettingsFiles(const std::string& bytes)
{
    for (const char* name : {"/shell.conf", "/ftp.conf"}) {
        std::ofstream out(fuzz::dataRoot() + name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
}

bool oneLine(const std::string& text) { return text.find('\n') == std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes = fuzz::bytesOf(data, size);
    writeSettingsFiles(bytes);
    const ShellSettings shell = shellSettingsLoad();
    const FtpSettings ftp = ftpSettingsLoad();
    fuzz::check(oneLine(shell.user) && oneLine(shell.password), "the shell's login is one line each");
    fuzz::check(oneLine(ftp.user) && oneLine(ftp.password), "the FTP login is one line each");
    fuzz::check(shell.maxSessions > 0 && shell.maxSessionsPerAddress > 0 && shell.loginTimeoutSeconds > 0,
                "the shell keeps its caps and a time-out");
    fuzz::check(ftp.maxSessions > 0 && ftp.maxSessionsPerAddress > 0 && ftp.loginTimeoutSeconds > 0 &&
                    ftp.idleTimeoutSeconds > 0,
                "the FTP server keeps its caps and its time-outs");
    if (bytes.find("port=") == std::string::npos) {
        fuzz::check(shell.port == ShellSettings().port && ftp.port == FtpSettings().port,
                    "without a port line the default port stays");
    }
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    // The files as the tests and the README write them.
    seeds.add("login", "user=service\npassword=a=b c\n");
    seeds.add("windows-line-ends", "user=service\r\npassword=secret\r\nport=2121\r\nlisten=all\r\n");
    seeds.add("console-on", "console=on\nport=8023\n");
    seeds.add("impossible-port-later", "port=2121\nnoise\nport=70000\n");
    seeds.add("caps-and-time-outs", "max-sessions=3\nlogin-timeout=5\nidle-timeout=60\nmax-sessions=0\n");
    seeds.add("share-per-address", "max-sessions-per-address=4\nmax-sessions-per-address=0\n");
    seeds.add("empty", "");
}
