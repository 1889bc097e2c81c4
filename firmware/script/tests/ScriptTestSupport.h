#pragma once
// What the script model's tests share: a sample inspection script, the
// model's text and blocks as strings, and a model read from a text.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "script/TclInterface.h"

namespace script_test_support {

// An inspection script as the PC program writes one.
inline const char* sampleScript()
{
    return "# Inspection Line3\n"
           "package require tool\n"
           "camera thecamera {\n"
           "     param_fov_region {rectangle 0 0 639 479 0.00 0.00 0.00} \n"
           "     param_exposure 120\n"
           "     param_image_pattern grayscale\n"
           "}\n"
           "trigger thetrigger {\n"
           "     param_delay 0\n"
           "     param_width 10\n"
           "}\n"
           "inspmgr theinspmgr {\n"
           "     param_fail_hold_time 100\n"
           "}\n"
           "blob Blob1 {\n"
           "     param_tool_name {Blob1}\n"
           "     result_success 1\n"
           "     result_areas {\n"
           "          120\n"
           "          45\n"
           "     }\n"
           "     result_execution_time 2.5\n"
           "}\n"
           "test Test1 {\n"
           "     param_input1 Blob1\n"
           "     param_invert_input1 false\n"
           "     param_condition1 {\n"
           "          result_success {1 1       1       0 0 1       1      }\n"
           "     }\n"
           "}\n"
           "while {1} {\n"
           "     thecamera snap\n"
           "     Blob1 run\n"
           "     Test1 run\n"
           "}\n";
}

// A temporary folder removed with the object.
class TempFolder {
public:
    TempFolder()
    {
        char pattern[] = "/tmp/lmsx-script-XXXXXX";
        const char* made = mkdtemp(pattern);
        path_ = made != nullptr ? made : "";
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

inline void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string hexOf(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// The model's text as its writer gives it.
inline std::string textOf(lmsx::TclScriptModel& model)
{
    int32_t length = 0;
    std::unique_ptr<char[]> text(model.Out2Buffer(length));
    return text ? std::string(text.get(), static_cast<size_t>(length)) : std::string();
}

// A model read from the text with the memory-buffer rules.
inline std::unique_ptr<lmsx::TclInterface> modelOf(const std::string& text)
{
    auto model = std::make_unique<lmsx::TclInterface>();
    model->ProcessMemBuffer(text.c_str());
    return model;
}

using Blocks = std::vector<std::vector<std::string>>;

// The blocks and tool definitions of the model's flat form, decoded here
// from the layout (counts most significant byte first).
struct Flat {
    std::vector<std::pair<int, std::string>> defs;
    Blocks blocks;
};

inline Flat flatOf(lmsx::TclScriptModel& model)
{
    int32_t length = 0;
    std::unique_ptr<char[]> bytes(model.serialize(length));
    Flat flat;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.get());
    auto u32 = [&p] {
        const uint32_t v = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
        p += 4;
        return v;
    };
    auto text = [&p] {
        std::string s(reinterpret_cast<const char*>(p));
        p += s.size() + 1;
        return s;
    };
    if (p == nullptr) {
        return flat;
    }
    const uint32_t defs = u32();
    const uint32_t blocks = u32();
    for (uint32_t i = 0; i < defs; ++i) {
        const int type = *p++;
        flat.defs.emplace_back(type, text());
    }
    for (uint32_t i = 0; i < blocks; ++i) {
        const uint32_t lines = u32();
        flat.blocks.emplace_back();
        for (uint32_t j = 0; j < lines; ++j) {
            flat.blocks.back().push_back(text());
        }
    }
    return flat;
}

// The lines of the tool's block (after the writer's re-indentation).
inline std::vector<std::string> toolBlockOf(lmsx::TclInterface& model, const char* firstLine)
{
    model.FormatScript();
    for (auto& block : flatOf(model).blocks) {
        if (block.front().rfind(firstLine, 0) == 0) {
            return block;
        }
    }
    return {};
}

}  // namespace script_test_support
