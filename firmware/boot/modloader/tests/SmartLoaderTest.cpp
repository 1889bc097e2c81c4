/*
 * Runs the boot loader against a temporary folder tree that stands in for flash, RAM disk and boot
 * host, and loads real shared objects through the kernel's module calls. A test sets the boot
 * line, fills the folders, calls smartLoader() or one of its steps, and then reads the console
 * text, the system symbol table and the files left on the RAM disk. Table-driven tests cover the
 * decisions behind a boot: source, product, hardware ID and FPGA image. Loaded modules and their
 * symbols belong to the whole process, so the fixture unloads the test modules after each test.
 */
#include "boot/modloader/SmartLoader.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/sysLib.h"
#include "boot/modloader/ConfigImages.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"
#include "vxworks/moduleLib.h"
#include "vxworks/symLib.h"
#include "vxworks/tests/KernelTestSupport.h"
#include "vxworks/tests/TempDataRoot.h"

namespace {

namespace fs = std::filesystem;

// The s= field decides the boot source: a script on /tffs0 makes ifFlash() true, while the second
// line has no such field and therefore means a host boot.
constexpr const char* kFlashBootLine = "emac(0,0)host:vxWorks h=192.168.0.1 tn=lmsx s=/tffs0/startup";
constexpr const char* kHostBootLine = "emac(0,0)host:vxWorks h=192.168.0.1 tn=lmsx";
constexpr const char* kR8QuayKey =
    "[SensorDescription]\nResource.HardwareID=R8Type4\nResource.HardwareVersion=1.0.0\n"
    "Resource.OriginalProductID=R8 QUAY\n";
constexpr const char* kSonyImage = "sony image for the loader test\n";

// Used both to install the modules and as the expected load order. The spoilt-module tests depend
// on Gaugeworks standing directly before Runkeeper, and on Startline, which carries the start-up
// entry, coming later.
const std::vector<std::string> kLoaderFirmwareOrder = {
    "Portico",   "Pixelbed",  "Relaymix", "Notewell",  "Setbook",   "Rootwork",  "Portstead", "Ironlayer", "Scribemesh",
    "Framewell", "Gaugeworks", "Runkeeper", "Fieldlink", "Hostlink", "Watchpost", "Startline", "Bindworks", "Benchline"};
const std::vector<std::string> kLoaderKitOrder = {"icDM_lib", "icL_lib", "icDecPDF417"};

// Every module the tests load, by the name the kernel knows it by.
const std::vector<std::string> kLoaderTestModuleNames = {
    "LoaderTestProduct", "LoaderTestStubs",      "LoaderTestKit", "LoaderTestEntry",
    "LoaderTestEmpty",   "LoaderTestMarked",     "R8UnitTest",    "LoaderTestUnresolved"};

// The shared object of a test module, built beside this program; the unit
// test module under the name the loader knows it by.
std::string loaderTestModuleFile(const std::string& target)
{
    // /proc/self/exe is Linux's link to the running program, so the modules are found whatever the
    // working directory is.
    fs::path folder = fs::read_symlink("/proc/self/exe").parent_path() / "loader-test-modules";
    std::string name = target == "LoaderTestUnit" ? "R8UnitTest" : target;
    return (folder / ("lib" + name + ".so")).string();
}

std::string readHostFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, so comparing a missing image with its
    // expected bytes fails the test without an exception.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeHostFile(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before the loader opens it. Existing content is replaced, which lets a test overwrite a
    // module it installed earlier.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string gzipped(const std::string& bytes)
{
    // The buffer has to hold the whole result, because deflate() is called once with Z_FINISH. The
    // extra 64 bytes leave room for the gzip wrapper, which is larger than the zlib wrapper that
    // compressBound() counts on.
    uLongf size = compressBound(static_cast<uLong>(bytes.size())) + 64;
    std::string out(size, '\0');
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);  // +16: a gzip wrapper
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // Cuts the buffer to the bytes really written; unused zeros would otherwise follow the gzip
    // stream in the file.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

bool symbolDefined(const char* name)
{
    char* value = nullptr;
    SYM_TYPE type = 0;
    return symFindByName(sysSymTbl, name, &value, &type) == OK;
}

// Calls of the test start-up entry; -1 while its module is not loaded.
int startupEntryCalls()
{
    char* value = nullptr;
    SYM_TYPE type = 0;
    if (symFindByName(sysSymTbl, "loaderTestEntryCalls", &value, &type) != OK) {
        return -1;
    }
    // The symbol's value is the function's address, so the count comes from the loaded module
    // itself. A result of 0 therefore means loaded but not called, which several tests tell apart
    // from -1.
    return reinterpret_cast<int (*)()>(value)();
}

// The module names of the console's "Load <name> - <path>" lines, in order.
std::vector<std::string> loadedNames(const std::string& console)
{
    std::vector<std::string> names;
    std::istringstream lines(console);
    std::string line;
    while (std::getline(lines, line)) {
        // Tests for a line start, so the "**** Error loading" lines are not counted. The name is
        // padded with blanks, and reading one word drops them: "Load R8Quay       -
        // /RamDisk0/mod.out" gives "R8Quay".
        if (line.rfind("Load ", 0) == 0) {
            std::istringstream words(line.substr(5));
            std::string name;
            words >> name;
            names.push_back(name);
        }
    }
    return names;
}

// Gives each test its own folder tree, console capture and clock, and starts it with the flash
// boot line. The install helpers write a complete set of boot files, from which a test then
// removes or replaces single pieces before it calls the loader.
class SmartLoaderTest : public ::testing::Test {
protected:
    // The members are constructed before this body runs. The assertion sits in a helper because
    // GoogleTest's ASSERT macros return from the function, which a constructor does not allow.
    SmartLoaderTest() { setBootLine(kFlashBootLine); }
    ~SmartLoaderTest() override
    {
        // Modules stay loaded in the process: each test starts with none of them.
        for (const std::string& name : kLoaderTestModuleNames) {
            // One call removes one copy, and a test may have loaded the same module several times,
            // so unloading repeats until the kernel finds no more.
            while (unld(name.c_str()) == OK) {
            }
        }
    }

    // The length includes the terminating zero, so a shorter line does not keep the tail of a
    // longer one set before it.
    void setBootLine(const char* line) { ASSERT_EQ(sysNvRamSet(line, static_cast<int>(std::strlen(line)) + 1, 0), OK); }
    std::string flashPath(const std::string& name) const { return root.path() + "/Tffs0/" + name; }
    std::string hostPath(const std::string& name) const { return root.path() + "/host/" + name; }
    std::string ramDiskPath(const std::string& name) const { return root.path() + "/RamDisk0/" + name; }

    // A test module on flash as "<flashName>.gz".
    void flashModule(const std::string& flashName, const std::string& target)
    {
        // The flash name and the module inside are independent. The loader's console lines show
        // the flash name, while the kernel knows the module by its own: a LoaderTestKit stored as
        // icDM_lib.gz is unloaded as "LoaderTestKit".
        writeHostFile(flashPath(flashName + ".gz"), gzipped(readHostFile(loaderTestModuleFile(target))));
    }
    void hostModule(const std::string& path, const std::string& target)
    {
        // Files on the boot host are stored uncompressed, in contrast to those on flash.
        writeHostFile(hostPath(path), readHostFile(loaderTestModuleFile(target)));
    }
    void writeKey(const std::string& text) { writeHostFile(flashPath("HWConfig.KEY"), text); }

    // What a flash boot of R8 QUAY needs, every firmware module empty but the start-up entry's.
    void installFlashBoot()
    {
        flashModule("R8Quay", "LoaderTestProduct");
        for (const std::string& kit : kLoaderKitOrder) {
            flashModule(kit, "LoaderTestEmpty");
        }
        flashModule("tclsh", "LoaderTestEmpty");
        for (const std::string& module : kLoaderFirmwareOrder) {
            // Startline alone gets the module with the start-up entry, so the entry's call counter
            // also shows whether the boot came as far as Startline.
            flashModule(module, module == "Startline" ? "LoaderTestEntry" : "LoaderTestEmpty");
        }
        writeHostFile(flashPath("GeoPatFindSony.gz"), gzipped(kSonyImage));
        writeKey(kR8QuayKey);
    }

    // The same from the boot host, the product chosen by DebugProdID.
    void installHostBoot()
    {
        setBootLine(kHostBootLine);
        // DebugProdID and the hardware key are written to flash even though the modules come from
        // the host.
        writeHostFile(flashPath("DebugProdID"), "R8 QUAY\n");
        writeKey(kR8QuayKey);
        hostModule("Software/Code/Firmware/Lib/R8Quay.out", "LoaderTestProduct");
        for (const std::string& kit : kLoaderKitOrder) {
            // Kits and tclsh are .o files in component folders, while the product and firmware
            // modules are .out files in one library folder.
            hostModule("Software/Components/IntelComBarcodeDecoder/PPC405Decoders/" + kit + ".o", "LoaderTestEmpty");
        }
        hostModule("Software/Components/TCL/R8Platform/VxWorks/tclsh.o", "LoaderTestEmpty");
        for (const std::string& module : kLoaderFirmwareOrder) {
            hostModule("Software/Code/Firmware/Lib/" + module + ".out",
                       module == "Startline" ? "LoaderTestEntry" : "LoaderTestEmpty");
        }
        writeHostFile(hostPath("Hardware/R8Platform/Projects/Sony1C6Barcode/GeoPatFindSony.rbf"), kSonyImage);
    }

    static std::vector<std::string> fullLoadOrder()
    {
        // The product comes first, then three kits, tclsh and eighteen firmware modules, 23 names
        // in all. The kits have to follow the product, because a later definition of a symbol
        // hides an earlier one.
        std::vector<std::string> order = {"R8Quay"};
        order.insert(order.end(), kLoaderKitOrder.begin(), kLoaderKitOrder.end());
        order.push_back("tclsh");
        order.insert(order.end(), kLoaderFirmwareOrder.begin(), kLoaderFirmwareOrder.end());
        return order;
    }

    // Declared first, so it is destroyed last and the folders still exist while the other members
    // and the unloading in the destructor finish.
    TempDataRoot root;
    ConsoleCapture console;
    // The loader pauses a fixed number of ticks before the start-up entry.
    ktest::FastClock clock;
};

TEST_F(SmartLoaderTest, FlashBootLoadsEveryModuleInOrderCopiesTheImageAndCallsTheStartupEntry)
{
    installFlashBoot();

    EXPECT_EQ(smartLoader(), 0) << console.text();

    EXPECT_EQ(loadedNames(console.text()), fullLoadOrder());
    // A flash module is decompressed to mod.out on the RAM disk and loaded from there, so the line
    // shows that path and not the .gz file. The temporary file must be gone after the boot, as
    // checked below.
    EXPECT_NE(console.text().find("Load R8Quay       - /RamDisk0/mod.out\n"), std::string::npos) << console.text();
    EXPECT_EQ(startupEntryCalls(), 1);
    EXPECT_EQ(readHostFile(ramDiskPath("FPGA.rbf")), kSonyImage);
    EXPECT_EQ(readHostFile(ramDiskPath("Bootup.txt")).rfind("[SensorInfo]\n", 0), 0u);
    EXPECT_FALSE(fs::exists(ramDiskPath("mod.out")));
}

TEST_F(SmartLoaderTest, HostBootLoadsPlainFilesFromTheBootHostsDevice)
{
    installHostBoot();

    EXPECT_EQ(smartLoader(), 0) << console.text();

    EXPECT_EQ(loadedNames(console.text()), fullLoadOrder());
    // One line for each host folder in use: product, kit, tclsh and firmware. The host: paths show
    // that these modules are loaded in place, without the temporary file of a flash boot.
    for (const char* line : {"Load R8Quay       - host:Software/Code/Firmware/Lib/R8Quay.out\n",
                             "Load icDM_lib     - host:Software/Components/IntelComBarcodeDecoder/PPC405Decoders/icDM_lib.o\n",
                             "Load tclsh        - host:Software/Components/TCL/R8Platform/VxWorks/tclsh.o\n",
                             "Load Benchline    - host:Software/Code/Firmware/Lib/Benchline.out\n"}) {
        EXPECT_NE(console.text().find(line), std::string::npos) << line << console.text();
    }
    EXPECT_EQ(startupEntryCalls(), 1);
    EXPECT_EQ(readHostFile(ramDiskPath("FPGA.rbf")), kSonyImage);
}

TEST_F(SmartLoaderTest, HostBootStopsWhenAnImageCannotBeCopied)
{
    installHostBoot();
    fs::remove(hostPath("Hardware/R8Platform/Projects/Sony1C6Barcode/GeoPatFindSony.rbf"));

    EXPECT_EQ(smartLoader(), -1);

    // Zero and not -1: the images are copied after the modules are loaded and before the entry is
    // called.
    EXPECT_EQ(startupEntryCalls(), 0) << "the entry's module is loaded, but never called";
    EXPECT_FALSE(fs::exists(ramDiskPath("FPGA.rbf")));
}

// A flash boot goes on past an image that does not decompress whole (the
// hardware layer reports it missing), but leaves none of it on the RAM disk,
// where the hardware layer would take it for a whole image.
TEST_F(SmartLoaderTest, FlashBootLeavesNoPartOfADamagedImage)
{
    // The added 4096 bytes give the image a longer body, and half of the compressed bytes is then
    // an incomplete stream.
    const std::string whole = gzipped(std::string(kSonyImage) + std::string(4096, 'x'));
    std::string zeroed = whole;
    // A gzip header without optional fields is 10 bytes long. Keeping it intact means the file
    // still passes as gzip, and the failure comes from the data behind it.
    std::fill(zeroed.begin() + 10, zeroed.end(), '\0');
    const struct {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"truncated", whole.substr(0, whole.size() / 2)},
        {"zeroed after its header", zeroed},
        {"missing", ""},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so the message of an earlier case cannot satisfy the check.
        ConsoleCapture said;
        installFlashBoot();
        // Clears what an earlier boot may have left, so that the final check speaks for this case
        // alone. Removing a file that does not exist is no error here.
        fs::remove(ramDiskPath("FPGA.rbf"));
        if (c.bytes.empty()) {
            fs::remove(flashPath("GeoPatFindSony.gz"));
        } else {
            writeHostFile(flashPath("GeoPatFindSony.gz"), c.bytes);
        }

        EXPECT_EQ(smartLoader(), 0) << c.label << ": the start-up entry is called";

        EXPECT_NE(said.text().find("*** gunzip aborting ***\n"), std::string::npos) << c.label;
        EXPECT_FALSE(fs::exists(ramDiskPath("FPGA.rbf"))) << c.label;
    }
}

// One firmware module on flash that cannot be loaded, and how it is spoilt.
enum class Spoilt { Missing, Truncated, Corrupt, NoSharedObject, UnresolvedSymbol };

// The path in the error line tells which step failed: the .gz file on flash when decompression
// fails, or mod.out on the RAM disk when the decompressed file cannot be loaded.
struct SpoiltModuleCase {
    const char* label;
    Spoilt spoilt;
    const char* failedPath;  // in the error line
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of the struct. Failure messages then show the label in place of raw bytes.
void PrintTo(const SpoiltModuleCase& c, std::ostream* out)
{
    *out << c.label;
}

class SmartLoaderSpoiltModuleTest : public SmartLoaderTest, public ::testing::WithParamInterface<SpoiltModuleCase> {
protected:
    // Call it after installFlashBoot(), which writes a good Gaugeworks file that would otherwise
    // replace the spoilt one.
    void spoilGaugeworks(Spoilt spoilt)
    {
        // The marked module is the starting point because it defines loaderTestMarkedSymbol, so a
        // module that was loaded in spite of the damage shows up in the symbol table.
        std::string gz = gzipped(readHostFile(loaderTestModuleFile("LoaderTestMarked")));
        switch (spoilt) {
        case Spoilt::Missing:
            fs::remove(flashPath("Gaugeworks.gz"));
            // Returns at once, since the write at the end would put the file back.
            return;
        case Spoilt::Truncated:
            gz.resize(gz.size() / 2);
            break;
        case Spoilt::Corrupt:
            for (size_t i = gz.size() / 2; i < gz.size() / 2 + 16; ++i) {
                // XOR with a nonzero value changes each of the 16 bytes for certain, while the
                // file keeps its length.
                gz[i] = static_cast<char>(gz[i] ^ 0x5A);
            }
            break;
        case Spoilt::NoSharedObject:
            gz = gzipped("this is no shared object\n");
            break;
        case Spoilt::UnresolvedSymbol:
            // Decompresses properly and is a real shared object, so the failure comes only when
            // its symbols are resolved.
            gz = gzipped(readHostFile(loaderTestModuleFile("LoaderTestUnresolved")));
            break;
        }
        writeHostFile(flashPath("Gaugeworks.gz"), gz);
    }
};

TEST_P(SmartLoaderSpoiltModuleTest, StopsTheBootAtTheModuleAndLeavesNothingOfIt)
{
    installFlashBoot();
    spoilGaugeworks(GetParam().spoilt);

    EXPECT_EQ(smartLoader(), -1);

    std::string error = std::string("**** Error loading Gaugeworks from ") + GetParam().failedPath + "\n";
    EXPECT_NE(console.text().find(error), std::string::npos) << console.text();
    std::vector<std::string> names = loadedNames(console.text());
    // An empty list would make back() below undefined, so the test ends here in that case.
    ASSERT_FALSE(names.empty());
    // Runkeeper follows Gaugeworks in the load order, so it would be the next name if the boot did
    // not stop.
    EXPECT_NE(names.back(), "Runkeeper") << "the boot went on after the failure";
    EXPECT_FALSE(symbolDefined("loaderTestMarkedSymbol"));
    EXPECT_FALSE(symbolDefined("loaderTestUnresolvedSymbol"));
    EXPECT_EQ(moduleFindByName("LoaderTestMarked"), nullptr);
    EXPECT_EQ(moduleFindByName("LoaderTestUnresolved"), nullptr);
    // Startline comes after Gaugeworks, so the entry's module must not be loaded at all.
    EXPECT_EQ(startupEntryCalls(), -1);
    EXPECT_FALSE(fs::exists(ramDiskPath("mod.out")));
    EXPECT_FALSE(fs::exists(ramDiskPath("FPGA.rbf")));
}

INSTANTIATE_TEST_SUITE_P(Cases, SmartLoaderSpoiltModuleTest,
                         ::testing::Values(
                             SpoiltModuleCase{"Missing", Spoilt::Missing, "/Tffs0/Gaugeworks.gz"},
                             SpoiltModuleCase{"Truncated", Spoilt::Truncated, "/Tffs0/Gaugeworks.gz"},
                             SpoiltModuleCase{"Corrupt", Spoilt::Corrupt, "/Tffs0/Gaugeworks.gz"},
                             SpoiltModuleCase{"NoSharedObject", Spoilt::NoSharedObject, "/RamDisk0/mod.out"},
                             SpoiltModuleCase{"UnresolvedSymbol", Spoilt::UnresolvedSymbol, "/RamDisk0/mod.out"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(SmartLoaderTest, AModuleThatDoesNotDecompressNeverLoadsWhatTheTemporaryFileHeld)
{
    // Plants a loadable module where the loader puts its temporary file. No Gaugeworks.gz exists
    // on flash, so setupModule() has nothing to decompress and must neither load this leftover nor
    // keep it.
    writeHostFile(ramDiskPath("mod.out"), readHostFile(loaderTestModuleFile("LoaderTestMarked")));

    EXPECT_FALSE(setupModule("Gaugeworks", true));

    EXPECT_FALSE(symbolDefined("loaderTestMarkedSymbol"));
    EXPECT_FALSE(fs::exists(ramDiskPath("mod.out")));
}

TEST_F(SmartLoaderTest, MissingProductModuleNamedByTheKeyStopsTheBoot)
{
    installFlashBoot();
    // With the product file gone, the product is still R8 QUAY through the key's
    // OriginalProductID. Its module is the first to load, so no "Load" line may appear.
    fs::remove(flashPath("R8Quay.gz"));

    EXPECT_EQ(smartLoader(), -1);

    EXPECT_NE(console.text().find("**** Error loading R8Quay from /Tffs0/R8Quay.gz\n"), std::string::npos)
        << console.text();
    EXPECT_EQ(loadedNames(console.text()).size(), 0u);
}

TEST_F(SmartLoaderTest, BootStopsWithALineWhenAnEntryIsMissing)
{
    installFlashBoot();
    // This half comes first on purpose. Modules stay loaded in the process, so a real product
    // module from an earlier boot could still supply DumpVersionInfo.
    flashModule("R8Quay", "LoaderTestEmpty");
    EXPECT_EQ(smartLoader(), -1);
    EXPECT_NE(console.text().find("DumpVersionInfo"), std::string::npos) << console.text();
    EXPECT_EQ(loadedNames(console.text()), std::vector<std::string>{"R8Quay"});

    // The product module is good again, so the boot passes the first check and stops at the
    // missing start-up entry instead.
    flashModule("R8Quay", "LoaderTestProduct");
    flashModule("Startline", "LoaderTestEmpty");
    EXPECT_EQ(smartLoader(), -1);
    EXPECT_NE(console.text().find("no module defines lmsx"), std::string::npos) << console.text();
}

TEST_F(SmartLoaderTest, ProductsWithoutImagesCannotBoot)
{
    installFlashBoot();
    // Leaving R8Quay.gz on flash would give the product search a second candidate beside
    // R8TarnQuix.gz.
    fs::remove(flashPath("R8Quay.gz"));
    flashModule("R8TarnQuix", "LoaderTestProduct");
    writeKey("[SensorDescription]\nResource.HardwareID=R8Type4\nResource.OriginalProductID=R8 TARN QUIX\n");

    EXPECT_EQ(smartLoader(), -1);

    EXPECT_NE(console.text().find("Error: SmartLoader(): Unhandled Product type for copy of an RBF.\n"),
              std::string::npos)
        << console.text();
    // The modules are loaded by now, so the entry is present but uncalled: the choice of an image
    // comes after the loading.
    EXPECT_EQ(startupEntryCalls(), 0);
}

TEST_F(SmartLoaderTest, NoProductStopsABootWithTheNoticeOnlyOnAHostBoot)
{
    // Flash holds neither a product file nor a key. The flash boot has to run first, because both
    // boots write to the same capture and the notice must still be absent after this one.
    EXPECT_EQ(smartLoader(), -1);
    EXPECT_EQ(console.text().find("No Product Selected"), std::string::npos) << console.text();

    setBootLine(kHostBootLine);
    EXPECT_EQ(smartLoader(), -1);
    EXPECT_NE(console.text().find("*********** No Product Selected ************\n"
                                  "  You are booting off of the host, and have not selected\n"),
              std::string::npos)
        << console.text();
}

struct BootLineCase {
    const char* line;
    bool flash;
    bool parseError;
};

TEST_F(SmartLoaderTest, BootSourceFollowsTheStartupScriptField)
{
    // The script path is matched in any case, and a script on the host device does not count as
    // flash. A line that cannot be parsed, here because of zz=1, reports an error and is treated
    // as a flash boot.
    const BootLineCase cases[] = {
        {kFlashBootLine, true, false},
        {"emac(0,0)host:vxWorks s=/TFFS0/STARTUP", true, false},
        {kHostBootLine, false, false},
        {"emac(0,0)host:vxWorks s=host:startup", false, false},
        {"emac(0,0)host:vxWorks zz=1", true, true},
    };
    for (const BootLineCase& c : cases) {
        ConsoleCapture lines;
        setBootLine(c.line);
        EXPECT_EQ(ifFlash(), c.flash) << c.line;
        EXPECT_EQ(lines.text().find("Error in smartLoader() - can't parse boot line\n") != std::string::npos,
                  c.parseError)
            << c.line;
    }
}

// The two numbers are the expected results of checkFlash(true) and checkFlash(false) for the same
// files; 31 means that no product was found.
struct ProductFilesCase {
    std::vector<const char*> files;
    const char* key;  // the hardware key file, null for none
    int flashBoot;
    int hostBoot;
};

TEST_F(SmartLoaderTest, CheckFlashTakesTheFirstProductFileInItsOrderThenTheOriginalProductId)
{
    // The search order is not the numeric one: R8Fenn.gz with R8Tarn13.gz gives 14, although R8
    // FENN is 12. A host boot turns KestrelQuay (2) into 1 and R8ColorDaleQuay (24) into 23, but
    // leaves R8Quay at 17. R8Sony.gz is not taken as a product file, so 10 is reached through the
    // key. File, section and key names match in any case, whereas the product text must match
    // exactly.
    const ProductFilesCase cases[] = {
        {{"R8DALEQUAY.gz", "R8DALE.gz"}, nullptr, 19, 19},
        {{"KestrelQuay.gz"}, nullptr, 2, 1},
        {{"R8Quay.gz", "R8Tarn.gz"}, nullptr, 11, 11},
        {{"R8Fenn.gz", "R8Tarn13.gz"}, nullptr, 14, 14},
        {{"VornQuix.gz", "R7Vorn.gz"}, nullptr, 0, 0},
        {{"R8ColorDaleQuay.gz"}, nullptr, 24, 23},
        {{"r8quay.GZ"}, nullptr, 17, 17},
        {{"R8Sony.gz"}, nullptr, 31, 31},
        {{}, "[SensorDescription]\nResource.OriginalProductID=R8 SONY\n", 10, 10},
        {{}, "[sensordescription]\n  resource.originalproductid = R8 QUAY  \r\n", 17, 17},
        {{}, "[SensorDescription]\nResource.OriginalProductID=r8 quay\n", 31, 31},
        {{}, "; Resource.OriginalProductID=R8 QUAY\n[Other]\nResource.OriginalProductID=R8 QUAY\n", 31, 31},
        {{}, nullptr, 31, 31},
    };
    for (const ProductFilesCase& c : cases) {
        // A new folder tree for each case, so the files of one case cannot decide the next.
        TempDataRoot caseRoot;
        std::string label;
        for (const char* file : c.files) {
            // The presence of the file is enough for the search; its content need not be a module.
            writeHostFile(caseRoot.path() + "/Tffs0/" + file, "x");
            label += std::string(file) + " ";
        }
        if (c.key != nullptr) {
            writeHostFile(caseRoot.path() + "/Tffs0/HWConfig.KEY", c.key);
            label += c.key;
        }
        EXPECT_EQ(checkFlash(true), c.flashBoot) << label;
        EXPECT_EQ(checkFlash(false), c.hostBoot) << label;
    }
}

struct DebugProdIdCase {
    const char* debugLine;  // null: no DebugProdID file
    const char* productFile;
    int product;
    const char* error;
};

TEST_F(SmartLoaderTest, HostBootTakesTheProductOfDebugProdId)
{
    // DebugProdID wins over a product file, and its line ending is dropped. A text that is no
    // product gives 31 without falling back to R8Quay.gz, and an empty file leaves an empty name
    // between the two blanks of the message. Without the file, the product files decide as in
    // checkFlash(false), so KestrelQuay becomes 1.
    const DebugProdIdCase cases[] = {
        {"R8 QUAY\r\n", nullptr, 17, nullptr},
        {"R8 TARN\n", "R8Quay.gz", 11, nullptr},
        {"Bogus\n", "R8Quay.gz", 31, "Error: Found DebugProdID file - but Bogus not a valid Product ID string\n"},
        {"", nullptr, 31, "Error: Found DebugProdID file - but  not a valid Product ID string\n"},
        {nullptr, "KestrelQuay.gz", 1, nullptr},
    };
    for (const DebugProdIdCase& c : cases) {
        TempDataRoot caseRoot;
        setBootLine(kHostBootLine);
        ConsoleCapture lines;
        if (c.debugLine != nullptr) {
            writeHostFile(caseRoot.path() + "/Tffs0/DebugProdID", c.debugLine);
        }
        if (c.productFile != nullptr) {
            writeHostFile(caseRoot.path() + "/Tffs0/" + c.productFile, "x");
        }
        std::string label = c.debugLine != nullptr ? c.debugLine : "(none)";
        // The boot line decides the flag, and the flag decides whether DebugProdID is looked at.
        EXPECT_EQ(getProductType(ifFlash()), c.product) << label;
        if (c.error != nullptr) {
            EXPECT_NE(lines.text().find(c.error), std::string::npos) << label << lines.text();
            EXPECT_NE(lines.text().find("No Product Selected"), std::string::npos) << label;
        }
    }
}

TEST_F(SmartLoaderTest, FlashBootIgnoresDebugProdId)
{
    writeHostFile(flashPath("R8Quay.gz"), "x");
    writeHostFile(flashPath("DebugProdID"), "R8 TARN\n");
    // The same pair of files would give 11 on a host boot.
    EXPECT_EQ(getProductType(true), 17);
}

struct HardwareIdCase {
    std::string key;
    bool read;
    std::string id;
    const char* notice;
};

TEST_F(SmartLoaderTest, HardwareIdIsReadAsTheStartupReadsIt)
{
    // 79 characters and the terminating zero fill the 80-byte buffer exactly. With one character
    // more the ID is refused as invalid, not cut short.
    const std::string longest(79, 'A');
    const HardwareIdCase cases[] = {
        {"[SensorDescription]\nResource.HardwareID=R8Type4\r\n", true, "R8Type4", nullptr},
        {"[SensorDescription]\nresource.hardwareid =  R8Type24 \n", true, "R8Type24", nullptr},
        {"[SensorDescription]\nResource.HardwareID=" + longest + "\n", true, longest, nullptr},
        {"[SensorDescription]\nResource.HardwareID=" + longest + "B\n", false, "", "Invalid HardwareID Detected"},
        {"[SensorDescription]\nResource.HardwareVersion=1.0.0\n", false, "", "No HardwareID Detected"},
        {"#Resource.HardwareID=R8Type4\n", false, "", "No HardwareID Detected"},
        {"", false, "", "No HardwareID Detected"},
    };
    for (const HardwareIdCase& c : cases) {
        TempDataRoot caseRoot;
        // An empty key text stands for no key file at all.
        if (!c.key.empty()) {
            writeHostFile(caseRoot.path() + "/Tffs0/HWConfig.KEY", c.key);
        }
        ConsoleCapture lines;
        char id[80];
        // Filled with a visible character, so the comparison with an empty ID proves that a failed
        // read still writes a terminating zero at the start.
        std::memset(id, 'x', sizeof id);
        EXPECT_EQ(getHardwarePlatformID(id, sizeof id), c.read) << c.key;
        EXPECT_EQ(id, c.id) << c.key;
        if (c.notice != nullptr) {
            EXPECT_NE(lines.text().find(c.notice), std::string::npos) << c.key;
        }
    }
}

// A null image means that configImagesFor() must return false and print exactly the message.
struct ImageChoiceCase {
    int product;
    const char* hardwareId;
    const char* image;  // the one FPGA image, null when the boot stops
    const char* message;
};

TEST(ConfigImagesTest, DaleFamiliesChooseTheirFpgaImageByHardwareId)
{
    // Each family accepts its own IDs: R8Type5 suits product 20 but is refused for 19, and the
    // comparison respects case, so "r8type4" fails. Product 17 ignores the ID altogether. Products
    // 27 and 30 have no image for any ID shown here and get the general message.
    const ImageChoiceCase cases[] = {
        {19, "R8Type4", "/Tffs0/DaleSony1C12.gz", nullptr},
        {21, "R8Type24", "/Tffs0/DaleSony3C25.gz", nullptr},
        {19, "R8Type5", nullptr, "Invalid / Unknown Hardware PlatformID Detected for R8 DALE Sensor Type\n"},
        {21, "r8type4", nullptr, "Invalid / Unknown Hardware PlatformID Detected for R8 DALE Sensor Type\n"},
        {20, "R8Type5", "/Tffs0/GeoPatFindFillFactory1C12.gz", nullptr},
        {22, "R8Type15", "/Tffs0/GeoPatFindFillFactory1C12.gz", nullptr},
        {20, "R8Type25", "/Tffs0/GeoPatFindFillFactory3C25.gz", nullptr},
        {22, "R8Type4", nullptr, "Invalid / Unknown Hardware PlatformID Detected for R8 DALE 1.3 Sensor Type\n"},
        {23, "R8Type11", "/Tffs0/GeoPatFindMicron1C12.gz", nullptr},
        {24, "R8Type21", "/Tffs0/GeoPatFindMicron3C25.gz", nullptr},
        {24, "R8Type4", nullptr, "Invalid / Unknown Hardware PlatformID Detected for R8 Color DALE Sensor Type\n"},
        {17, "anything", "/Tffs0/GeoPatFindSony.gz", nullptr},
        {10, "R8Type4", "/Tffs0/GeoPatFindSony.gz", nullptr},
        {25, "R8Type2", "/Tffs0/GeoPatFindFillFactory.gz", nullptr},
        {27, "R8Type4", nullptr, "Error: SmartLoader(): Unhandled Product type for copy of an RBF.\n"},
        {30, "R8Type4", nullptr, "Error: SmartLoader(): Unhandled Product type for copy of an RBF.\n"},
    };
    for (const ImageChoiceCase& c : cases) {
        ConsoleCapture lines;
        std::vector<lmsx::ConfigImage> images;
        bool chosen = lmsx::configImagesFor(c.product, c.hardwareId, images);
        std::string label = std::to_string(c.product) + " " + c.hardwareId;
        // Ends the test on a wrong result, since the checks below read images[0] only when a
        // choice was made.
        ASSERT_EQ(chosen, c.image != nullptr) << label;
        if (chosen) {
            ASSERT_EQ(images.size(), 1u) << label;
            EXPECT_STREQ(images[0].flashFile, c.image) << label;
            EXPECT_STREQ(images[0].ramDiskFile, "/RamDisk0/FPGA.rbf") << label;
        } else {
            // Compares the whole captured text, so an additional line would fail too.
            EXPECT_EQ(lines.text(), c.message) << label;
        }
    }
}

TEST(ConfigImagesTest, KestrelAndOldestPlatformImagesGoToTheirOwnRamDiskFiles)
{
    std::vector<lmsx::ConfigImage> images;
    ASSERT_TRUE(lmsx::configImagesFor(2, "", images));
    std::vector<std::string> targets;
    for (const lmsx::ConfigImage& image : images) {
        targets.push_back(image.ramDiskFile);
    }
    // The order counts as well, because the check below picks the last image by its index.
    EXPECT_EQ(targets, (std::vector<std::string>{"/RamDisk0/FPGA.rbf", "/RamDisk0/HeadBoot.rbf",
                                                  "/RamDisk0/HbSony.rbf", "/RamDisk0/HbSony.bit"}));
    EXPECT_STREQ(images[3].hostPath, "Hardware/KestrelPlatformHead/Binaries/hbflex.bit");

    ASSERT_TRUE(lmsx::configImagesFor(26, "", images));
    // The vector still holds four images from the first call, so a size of 3 also shows that
    // configImagesFor() replaces the content and does not append to it.
    ASSERT_EQ(images.size(), 3u);
    EXPECT_STREQ(images[2].flashFile, "/Tffs0/hbrbf.gz");
    EXPECT_STREQ(images[2].ramDiskFile, "/RamDisk0/hbflex.rbf");
}

TEST_F(SmartLoaderTest, TheNewestDefinitionWinsSoTheKitLoadedAfterStubsIsFound)
{
    using Connect = int (*)(int, int);
    // Looks the symbol up anew on each call, since a kept pointer would miss a newer definition
    // and would dangle after an unload. The name is the mangled form of Connect_DM_Decoder(int,
    // int); the stub answers 0, the kit 1, and -1 means not found.
    auto connect = [] {
        char* value = nullptr;
        SYM_TYPE type = 0;
        EXPECT_EQ(symFindByName(sysSymTbl, "_Z18Connect_DM_Decoderii", &value, &type), OK);
        return value != nullptr ? reinterpret_cast<Connect>(value)(640, 480) : -1;
    };
    flashModule("R8Tarn", "LoaderTestStubs");
    flashModule("icDM_lib", "LoaderTestKit");

    ASSERT_TRUE(setupModule("R8Tarn", true));
    EXPECT_EQ(connect(), 0) << "the product's stub";
    ASSERT_TRUE(setupModule("icDM_lib", true));
    EXPECT_EQ(connect(), 1) << "the kit loaded after it";
    ASSERT_TRUE(unloadModule("LoaderTestKit", true));
    EXPECT_EQ(connect(), 0) << "the stub again once the kit is gone";
}

TEST_F(SmartLoaderTest, UnitTestModuleIsReplacedOnEveryReload)
{
    // Makes R8 QUAY the product, which selects R8UnitTest as the unit-test module. The file itself
    // is not loaded here, so its content does not matter.
    writeHostFile(flashPath("R8Quay.gz"), "x");
    EXPECT_EQ(loadUnitTests(), -1) << "no unit-test module on flash";
    EXPECT_FALSE(fs::exists(ramDiskPath("mod.out")));

    flashModule("R8UnitTest", "LoaderTestUnit");
    EXPECT_EQ(loadUnitTests(), 0) << console.text();
    EXPECT_EQ(loadUnitTests(), 0) << console.text();

    // Two loads leave one definition, so loadUnitTests() unloads the old copy, whereas a repeated
    // setupModule() adds a second one.
    EXPECT_EQ(symListMatching(sysSymTbl, "loaderTestUnitSymbol").size(), 1u) << "the old copy is unloaded";
    EXPECT_NE(moduleFindByName("R8UnitTest"), nullptr);
}

TEST_F(SmartLoaderTest, ARepeatedLoadGivesASecondCopyWhoseUnloadUncoversTheFirst)
{
    flashModule("Marked", "LoaderTestMarked");
    ASSERT_TRUE(setupModule("Marked", true));
    ASSERT_TRUE(setupModule("Marked", true));
    EXPECT_EQ(symListMatching(sysSymTbl, "loaderTestMarkedSymbol").size(), 2u);

    // Each call removes one copy. The symbol is still found after the first, disappears with the
    // second, and a third call returns false because nothing is left.
    ASSERT_TRUE(unloadModule("LoaderTestMarked", true));
    EXPECT_TRUE(symbolDefined("loaderTestMarkedSymbol"));
    ASSERT_TRUE(unloadModule("LoaderTestMarked", true));
    EXPECT_FALSE(symbolDefined("loaderTestMarkedSymbol"));
    EXPECT_FALSE(unloadModule("LoaderTestMarked", true));
}

TEST_F(SmartLoaderTest, HostBootOfTheOldestProductReloadsItsOwnUnitTestModule)
{
    setBootLine(kHostBootLine);
    // Selects product 0 without a DebugProdID file, so loadUnitTests() asks the host for
    // R7UnitTest.out instead of the R8 module.
    writeHostFile(flashPath("R7Vorn.gz"), "x");
    hostModule("Software/Code/Firmware/Lib/R7UnitTest.out", "LoaderTestUnit");

    EXPECT_EQ(loadUnitTests(), 0) << console.text();
    EXPECT_NE(console.text().find("Load R7UnitTest   - host:Software/Code/Firmware/Lib/R7UnitTest.out\n"),
              std::string::npos)
        << console.text();
}

}  // namespace
