#pragma once
// While it lives, every commit of a write through a temporary
// (vxworks/ReplaceTemporary.h) finds its temporary's name taken: another
// writer's file is renamed onto it between the write and the commit, as a
// client that saw the name in a listing, or another task, would do. The
// commit must then fail, leave its target as it was and the other file where
// it was put.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vxworks/ReplaceTemporary.h"
#include "vxworks/ioLib.h"

class TakenTemporary {
public:
    static constexpr const char* kOtherFile = "another writer's file";

    TakenTemporary()
    {
        ReplaceTemporary::setCommitHookForTests([this](const std::string& name) {
            // A sensor name, or a host path for the board's own files.
            const std::string path = volumeResolve(name.c_str()).value_or(name);
            std::ofstream(path + ".other") << kOtherFile;
            std::rename((path + ".other").c_str(), path.c_str());
            taken_.push_back(path);
        });
    }
    ~TakenTemporary() { ReplaceTemporary::setCommitHookForTests(nullptr); }
    TakenTemporary(const TakenTemporary&) = delete;
    TakenTemporary& operator=(const TakenTemporary&) = delete;

    // Whether a commit met the other file, and every such file is still
    // there, whole, at the name it took.
    bool otherFilesKept() const
    {
        for (const std::string& path : taken_) {
            std::ifstream in(path);
            if (std::string(std::istreambuf_iterator<char>(in), {}) != kOtherFile) {
                return false;
            }
        }
        return !taken_.empty();
    }

private:
    std::vector<std::string> taken_;
};
