// Converted inspection scripts checked by outside tools: GNU tar extracts the
// blocks of the containers an up conversion writes, and Debian's tclsh8.6
// reads the scripts after the up and after the down conversion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../script/tests/TclshRunner.h"
#include "ConverterTestSupport.h"

using namespace convtest;
using namespace lmsx::inspstore;

namespace {

// One script carried through both conversions. The number decides where it is stored, the label
// becomes its camera file name and marks failures, and the text is compared byte for byte as the
// original.
struct PeerScript {
    int number;
    const char* label;
    std::string text;
};

// Each entry holds something a conversion could damage: escaped quotes, a backslash before a line
// end, CR LF pairs, bytes above 0x7F, or sheer length.
std::vector<PeerScript> peerScripts()
{
    std::string large;
    for (int i = 0; i < 4000; ++i) {
        // Each line takes 56 bytes plus the digits of i, so the 4000 lines come to 238890 bytes.
        // The braces balance on every line, so the whole text stays a complete Tcl script.
        large += "set values(" + std::to_string(i) + ") {" + std::string(40, static_cast<char>('a' + i % 26)) + "}\n";
    }
    // The UTF-8 literal is split after \xbc because the f that follows is a hex digit and would
    // otherwise be read as part of the escape.
    return {
        {2, "location", "package require tool\nproc limit {v} {\n    if {$v > 10} { return \"high \\\"q\\\"\" }\n}\n"},
        {13, "continued lines", "set text \"line one\\\n    continued\"\nputs $text\n"},
        {14, "CR LF lines", "set a 1\r\nif {$a} {\r\n    set b {x y}\r\n}\r\n"},
        {15, "UTF-8 comment", "# Pr\xc3\xbc" "fung \xe2\x9c\x93\nset label \"\xc3\xa9t\xc3\xa9\"\n"},
        {16, "large", large},
    };
}

class ConverterPeerTest : public ConverterFixture {
protected:
    // A plain host path, because tar and tclsh know nothing of sensor paths. The test creates the
    // folder before anything is written to it.
    std::string peerFolder() const { return root_.path() + "/peer"; }

    // Has tclsh8.6 compare each original with its copy.
    void expectScriptsKept(const std::vector<PeerScript>& scripts, const std::vector<std::string>& copies)
    {
        // The checker takes its arguments in pairs, original then copy, so copies must have the
        // same order and length as scripts.
        std::vector<std::string> arguments;
        std::string expected;
        for (size_t i = 0; i < scripts.size(); ++i) {
            const std::string original = peerFolder() + "/original." + std::to_string(scripts[i].number);
            storagetest::writeHostFile(original, scripts[i].text);
            arguments.push_back(original);
            arguments.push_back(copies[i]);
            // The report names the copy by its file name alone: a copy at peer/extracted.2 must
            // give the line "ok extracted.2".
            expected += "ok " + std::filesystem::path(copies[i]).filename().string() + "\n";
        }
        int exitCode = -1;
        const std::string report = tclsh_runner::runTclProgram(
            std::string(LMSX_SOURCE_DIR) + "/firmware/updatesvc/tests/converter/conversion_check.tcl", arguments, &exitCode);
        EXPECT_EQ(exitCode, 0) << report;
        EXPECT_EQ(report, expected);
    }
};

TEST_F(ConverterPeerTest, ScriptsSurviveUpAndDownAsTarAndTclshReadThem)
{
    ASSERT_TRUE(tclsh_runner::tclshAvailable()) << "tclsh8.6 is needed";
    ASSERT_TRUE(storagetest::toolAvailable("tar")) << "GNU tar is needed";
    std::filesystem::create_directories(peerFolder());
    const std::vector<PeerScript> scripts = peerScripts();
    SlotNames names;
    for (const PeerScript& script : scripts) {
        // Each slot needs a name, since an up conversion removes the files of a slot without one.
        names[script.number] = std::string(script.label) + ".inp";
        // Number 2 starts in a location folder and 13 to 16 start as root files, so both forms of
        // the older layout are covered.
        putSensorFile(script.number <= LAST_LOCATION ? locationScriptPath(script.number) : rootScriptPath(script.number),
                      script.text);
    }
    putCameraFile(names);

    Converter::Instance()->runUpConvert();
    ASSERT_EQ(Converter::convertStatus.load(), lmsx::CONVERSION_FINISHED) << console_.text();

    std::vector<std::string> extracted;
    for (const PeerScript& script : scripts) {
        const std::string copy = peerFolder() + "/extracted." + std::to_string(script.number);
        int exitCode = -1;
        // With -O tar writes the block to standard output, and the shell redirects it into the
        // copy. The container is thus read without InspectionContainer, which would not notice a
        // format error it makes both writing and reading.
        storagetest::runCommand("tar -xOf " + storagetest::shellQuote(hostPath(containerPath(script.number).c_str())) +
                                    " Inspect.tcl > " + storagetest::shellQuote(copy),
                                &exitCode);
        EXPECT_EQ(exitCode, 0) << script.label;
        extracted.push_back(copy);
    }
    expectScriptsKept(scripts, extracted);

    // With 150 as the target even number 2, which began in a location folder, comes back as a root
    // file, so the loop below asks for root paths only.
    Converter::Instance()->runDownConvert(150);
    ASSERT_EQ(Converter::convertStatus.load(), lmsx::CONVERSION_FINISHED) << console_.text();

    std::vector<std::string> restored;
    for (const PeerScript& script : scripts) {
        restored.push_back(hostPath(rootScriptPath(script.number).c_str()));
    }
    expectScriptsKept(scripts, restored);
}

}  // namespace
