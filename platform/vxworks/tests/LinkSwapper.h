#pragma once
// Swaps a folder of a volume with a link to a folder outside, again and
// again as fast as it can (renameat2 RENAME_EXCHANGE, in a thread of its
// own), as a local attacker would to race a check against an open. The link
// waits beside the folder as "<name>.swap". stop() leaves the folder under
// its own name again.
#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

class LinkSwapper {
public:
    LinkSwapper(const std::filesystem::path& folder, const std::filesystem::path& outside)
        : folder_(folder.string()), link_(folder.string() + ".swap")
    {
        std::filesystem::create_directory_symlink(outside, link_);
        thread_ = std::thread([this] {
            while (!stop_) {
                if (renameat2(AT_FDCWD, folder_.c_str(), AT_FDCWD, link_.c_str(), RENAME_EXCHANGE) == 0) {
                    ++swaps_;
                }
            }
        });
    }
    ~LinkSwapper() { stop(); }
    LinkSwapper(const LinkSwapper&) = delete;
    LinkSwapper& operator=(const LinkSwapper&) = delete;

    // Until two seconds have passed and many swaps were made (a busy machine
    // may hold the thread back), but never past half a minute.
    bool running() const
    {
        const auto elapsed = std::chrono::steady_clock::now() - start_;
        return elapsed < std::chrono::seconds(30) && (elapsed < std::chrono::seconds(2) || swaps_ < 200);
    }

    void stop()
    {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (std::filesystem::is_symlink(folder_)) {
            renameat2(AT_FDCWD, folder_.c_str(), AT_FDCWD, link_.c_str(), RENAME_EXCHANGE);
        }
    }

private:
    std::string folder_;
    std::string link_;
    std::atomic<bool> stop_{false};
    std::atomic<int> swaps_{0};
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::thread thread_;
};
