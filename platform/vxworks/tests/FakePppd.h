#pragma once
// A stand-in for pppd in a test's folder: it writes its arguments, one a
// line, to a file, then what its descriptor 3 (the options file) holds, and
// echoes its line (standard input to standard output).
// It is made the program pppInit runs for the life of the object.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "vxworks/pppLib.h"

class FakePppd {
public:
    explicit FakePppd(const std::string& folder) : path_(folder + "/fake-pppd"), argsFile_(folder + "/pppd-args")
    {
        std::ofstream(path_) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << argsFile_ << ".new'\n"
                      << "case \"$*\" in *' file /dev/fd/3'*) cat <&3 >> '" << argsFile_ << ".new';; esac\n"
                      << "mv '" << argsFile_ << ".new' '" << argsFile_ << "'\nexec cat\n";
        chmod(path_.c_str(), 0755);
        pppSetDaemon(path_);
    }
    ~FakePppd()
    {
        pppDelete(0);
        pppSetDaemon("");
    }
    FakePppd(const FakePppd&) = delete;
    FakePppd& operator=(const FakePppd&) = delete;

    // The arguments of its run, one a line; waited for (bounded, 10 s) when a
    // run is expected, else read once.
    std::string arguments(bool expected) const
    {
        for (int wait = 0; wait < (expected ? 200 : 1); ++wait) {
            std::ifstream file(argsFile_);
            std::stringstream text;
            text << file.rdbuf();
            if (!text.str().empty()) {
                return text.str();
            }
            usleep(50 * 1000);
        }
        return "";
    }

private:
    std::string path_;
    std::string argsFile_;
};
