// Modules: loading shared objects from a file, their names and symbols,
// newest-wins look-up, unloading by id, name, file and path, and files that
// are no loadable module.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TempDataRoot.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"
#include "vxworks/moduleLib.h"
#include "vxworks/symLib.h"

namespace fs = std::filesystem;

namespace {

using IntFunction = int (*)();

// The test modules, built beside this program (tests/modules/CMakeLists.txt).
fs::path testModule(const char* file)
{
    // The running program is found through its /proc link, so the modules are located whatever the
    // working directory is.
    return fs::read_symlink("/proc/self/exe").parent_path() / "test-modules" / file;
}

// The user module needs the base library, so it loads only while the base is loaded. The plain one
// carries no soname and is named after its file instead.
constexpr const char* kBase = "libModTestBase.so";
constexpr const char* kUser = "libModTestUser.so";
constexpr const char* kPlain = "libModTestPlain.so";

// Reads the whole file unchanged. A file that cannot be opened gives an empty string, so a test
// module that was not built shows up as a load that fails.
std::string fileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Where the file's last loadable segment ends: a file cut before it is truncated for the loader.
size_t loadedExtent(const std::string& library)
{
    // Copied out rather than cast, because a string's bytes need not be aligned for the header.
    // The library must hold a whole header and program header table, as the offsets below are used
    // as they are.
    ElfW(Ehdr) header;
    std::memcpy(&header, library.data(), sizeof header);
    size_t end = 0;
    for (size_t i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment;
        std::memcpy(&segment, library.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        if (segment.p_type == PT_LOAD) {
            // The size in the file counts here, not the size in memory, which may include
            // zero-filled data that has no bytes in the file. A segment at offset 0x1000 with
            // 0x200 bytes in the file ends at 0x1200. The maximum makes the order of the segments
            // irrelevant.
            end = std::max<size_t>(end, segment.p_offset + segment.p_filesz);
        }
    }
    return end;
}

// The count includes the descriptor the iterator itself holds on the directory. As that is part of
// every count, two counts can still be compared for a leak.
size_t openDescriptors()
{
    return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// The newest definition's address, or null.
void* addressOf(const char* name)
{
    char* value = nullptr;
    SYM_TYPE type = 0;
    return symFindByName(sysSymTbl, name, &value, &type) == OK ? value : nullptr;
}

// A missing name gives -1, which no test expects from a module's function, so the check fails
// instead of calling through null.
int callNewest(const char* name)
{
    void* address = addressOf(name);
    return address != nullptr ? reinterpret_cast<IntFunction>(address)() : -1;
}

// Each test loads from the RAM disk of its own data root, as the loader does
// after decompressing, and unloads what it loaded.
class ModuleLoad : public ::testing::Test {
protected:
    // Unloads newest first, so a module goes before the ones it was loaded on top of. This runs
    // before the members are destroyed, while the data root and the console capture still exist.
    ~ModuleLoad() override
    {
        for (auto at = loaded_.rbegin(); at != loaded_.rend(); ++at) {
            unldByModuleId(*at, 0);
        }
    }

    // Loads bytes as the RAM-disk file name; the file is left in place.
    MODULE_ID loadBytes(const std::string& bytes, const std::string& name)
    {
        // The stream is a temporary, closed at the end of this statement, so all bytes are in the
        // file before it is opened for loading. An existing file of that name is overwritten.
        std::ofstream(fs::path(root_.path()) / "RamDisk0" / name, std::ios::binary) << bytes;
        const int fd = ioOpen(("/RamDisk0/" + name).c_str(), O_RDONLY, 0);
        EXPECT_GE(fd, 0) << name;
        // The descriptor stays this function's to close, whether or not the load succeeded. Tests
        // that compare descriptor counts rely on that.
        MODULE_ID id = loadModule(fd, LOAD_ALL_SYMBOLS);
        ioClose(fd);
        // A failed load leaves nothing to unload, so null never enters the list.
        if (id != nullptr) {
            loaded_.push_back(id);
        }
        return id;
    }
    MODULE_ID load(const char* module, const std::string& name) { return loadBytes(fileBytes(testModule(module)), name); }

    STATUS unloadNamed(const char* nameOrFile)
    {
        // The id is looked up first because the name no longer finds it after the unload. Dropping
        // it from the list keeps the destructor from unloading it a second time. When nothing
        // matches, the id is null and the erase removes nothing.
        MODULE_ID id = moduleFindByName(nameOrFile);
        std::erase(loaded_, id);
        return unld(nameOrFile);
    }

    // Declared first and so destroyed last of the members: the data root outlasts the console
    // capture.
    TempDataRoot root_;
    ConsoleCapture console_;

private:
    std::vector<MODULE_ID> loaded_;
};

TEST_F(ModuleLoad, NamesTheModuleBySonameAndEntersItsDefinitions)
{
    // The file name shares nothing with the library's name, so the module name expected below can
    // only come from the soname, without its "lib" and ".so".
    MODULE_ID id = load(kBase, "mod.out");
    ASSERT_NE(id, nullptr) << console_.text();
    EXPECT_EQ(moduleNameGet(id), "ModTestBase");
    EXPECT_EQ(moduleFindByName("ModTestBase"), id);
    // The file may go at once: the module runs from its own copy.
    fs::remove(fs::path(root_.path()) / "RamDisk0" / "mod.out");

    char* value = nullptr;
    SYM_TYPE type = 0;
    ASSERT_EQ(symFindByName(sysSymTbl, "modTestBaseValue", &value, &type), OK);
    // A function is entered as global text and a variable as global data; the same two variables
    // are filled again by the next look-up.
    EXPECT_EQ(type, SYM_GLOBAL | SYM_TEXT);
    EXPECT_EQ(reinterpret_cast<IntFunction>(value)(), 41);
    ASSERT_EQ(symFindByName(sysSymTbl, "modTestBaseConstructed", &value, &type), OK);
    EXPECT_EQ(type, SYM_GLOBAL | SYM_DATA);
    EXPECT_EQ(*reinterpret_cast<int*>(value), 42) << "static constructors run during the load";
    EXPECT_EQ(symFindByName(sysSymTbl, "markConstructed", &value, &type), ERROR) << "file-local names stay out";
    // A load that succeeds prints nothing.
    EXPECT_EQ(console_.text(), "");
}

TEST_F(ModuleLoad, ModuleWithoutSonameIsNamedAfterItsFile)
{
    MODULE_ID id = load(kPlain, "Plain.out");
    ASSERT_NE(id, nullptr) << console_.text();
    // A name taken from the file keeps its extension, unlike one taken from a soname.
    EXPECT_EQ(moduleNameGet(id), "Plain.out");
    EXPECT_EQ(callNewest("modTestPlainValue"), 3);
    // Unloading takes a path too; its last part is what matches the module name.
    EXPECT_EQ(unloadNamed("/RamDisk0/Plain.out"), OK);
    EXPECT_EQ(addressOf("modTestPlainValue"), nullptr);
}

TEST_F(ModuleLoad, NewestDefinitionWinsAndUnloadingUncoversTheOlder)
{
    ASSERT_NE(load(kBase, "ModTestBase.out"), nullptr) << console_.text();
    // Kept to compare after the user module is loaded: the address must not move to the later
    // module, which uses this name without defining it.
    void* baseValue = addressOf("modTestBaseValue");
    ASSERT_NE(load(kUser, "ModTestUser.out"), nullptr) << console_.text();
    // Both modules define this function. The base's returns 1 and the user's returns 2, so the
    // result tells which definition the look-up found.
    EXPECT_EQ(callNewest("modTestShared"), 2);
    EXPECT_EQ(callNewest("modTestUserValue"), 42) << "its needed library resolved to the loaded copy";
    // A name the later module only uses stays with the module that defines it.
    EXPECT_EQ(addressOf("modTestBaseValue"), baseValue);
    // Both definitions stay in the table, the newest first among equal names. That order is what
    // lets an unload uncover the older one.
    const std::vector<SymbolEntry> shared = symListMatching(sysSymTbl, "modTestShared");
    ASSERT_EQ(shared.size(), 2u);
    EXPECT_EQ(shared[0].module, "ModTestUser");
    EXPECT_EQ(shared[1].module, "ModTestBase");

    EXPECT_EQ(unloadNamed("ModTestUser"), OK);
    // With the user module's entries gone, the same look-up finds the base's definition again.
    EXPECT_EQ(callNewest("modTestShared"), 1);
    EXPECT_EQ(addressOf("modTestUserValue"), nullptr);
    EXPECT_EQ(unloadNamed("ModTestBase"), OK);
    EXPECT_EQ(addressOf("modTestShared"), nullptr);
}

TEST_F(ModuleLoad, SameFileLoadedTwiceGivesTwoModules)
{
    MODULE_ID first = load(kBase, "ModTestBase.out");
    void* firstValue = addressOf("modTestBaseValue");
    // Rewrites the same RAM-disk file while the first module is in use. dlopen returns the object
    // it already has when given a file it has loaded, so two distinct addresses show that each
    // load had a file of its own.
    MODULE_ID second = load(kBase, "ModTestBase.out");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    void* secondValue = addressOf("modTestBaseValue");
    EXPECT_NE(secondValue, firstValue) << "the second load is a copy of its own";
    // Both modules carry the same name, and the newest one answers to it.
    EXPECT_EQ(moduleFindByName("ModTestBase"), second);

    // Takes away the second load only. The name and the symbol must fall back to the first module,
    // at its original address.
    EXPECT_EQ(unloadNamed("ModTestBase"), OK);
    EXPECT_EQ(moduleFindByName("ModTestBase"), first);
    EXPECT_EQ(addressOf("modTestBaseValue"), firstValue);
}

// An unload leaves the object in memory while a later module needs it; a new
// load that reuses the closed copy's descriptor must still get a copy of its own.
TEST_F(ModuleLoad, ReloadAfterAnUnloadThatLeftTheObjectInMemoryIsAFreshCopy)
{
    ASSERT_NE(load(kBase, "ModTestBase.out"), nullptr);
    // Remains the address of a mapped object after the unload below, because the user module still
    // needs it.
    void* oldValue = addressOf("modTestBaseValue");
    ASSERT_NE(load(kUser, "ModTestUser.out"), nullptr) << console_.text();
    ASSERT_EQ(unloadNamed("ModTestBase"), OK);
    // The symbols leave the table at once, even though the object's code is still mapped for the
    // user module.
    EXPECT_EQ(addressOf("modTestBaseValue"), nullptr);
    EXPECT_EQ(callNewest("modTestUserValue"), 42) << "the needed object itself stays";

    ASSERT_NE(load(kBase, "ModTestBase.out"), nullptr) << console_.text();
    void* newValue = addressOf("modTestBaseValue");
    ASSERT_NE(newValue, nullptr);
    // The old copy still occupies its address, so an equal address here would mean that the load
    // had been given the old object again.
    EXPECT_NE(newValue, oldValue);
}

TEST_F(ModuleLoad, ModuleWhoseNeededLibraryIsNotLoadedFailsAndLeavesNothing)
{
    // Taken before the load, so that a descriptor left open on the failure path shows up in the
    // comparison at the end.
    const size_t descriptors = openDescriptors();
    EXPECT_EQ(load(kUser, "ModTestUser.out"), nullptr);
    const std::string said = console_.text();
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix:
    // the message must begin with the routine and the file name.
    EXPECT_EQ(said.rfind("loadModule: ModTestUser.out: ", 0), 0u) << said;
    EXPECT_NE(said.find("libModTestBase.so"), std::string::npos) << said;
    EXPECT_EQ(moduleFindByName("ModTestUser"), nullptr);
    EXPECT_EQ(addressOf("modTestUserValue"), nullptr);
    // RTLD_NOLOAD returns a handle only for an object that is already in memory, so null shows
    // that the failed load did not bring the base library in.
    EXPECT_EQ(dlopen(kBase, RTLD_LAZY | RTLD_NOLOAD), nullptr) << "no copy was found elsewhere";
    EXPECT_EQ(openDescriptors(), descriptors);
}

TEST_F(ModuleLoad, FilesThatAreNoLoadableModuleFailAndLeaveNothing)
{
    const std::string library = fileBytes(testModule(kBase));
    ASSERT_GT(loadedExtent(library), 0u);
    std::string otherClass = library;
    // Value 1 is the 32-bit class and 2 the 64-bit one, so the swap gives whichever class this
    // build does not use.
    otherClass[4] = otherClass[4] == 1 ? 2 : 1;  // EI_CLASS
    std::string relocatable = library;
    // Only the low byte is written. The high byte is already 0, because a shared object's type is
    // 3, so the field then reads as 1.
    relocatable[16] = 1;  // e_type ET_REL, little-endian
    // Each reason is a fragment the message must contain. The 64-byte case holds an intact 64-bit
    // ELF header with nothing behind it, and the cut case lacks just the last byte a loadable
    // segment needs: with an extent of 5000 it keeps 4999 bytes. Both must be reported as
    // truncated, not as a wrong format.
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty.out", "", "too short"},
        {"text.out", std::string(200, 'x'), "not an ELF file"},
        {"header.out", library.substr(0, 64), "truncated"},
        {"cut.out", library.substr(0, loadedExtent(library) - 1), "truncated"},
        {"class.out", otherClass, "another machine"},
        {"object.out", relocatable, "not a shared object"},
    };
    // The symbol and descriptor counts span all the cases, so something left behind by any one of
    // them shows up after the loop.
    const size_t symbols = symListMatching(sysSymTbl, "").size();
    const size_t descriptors = openDescriptors();
    for (const auto& c : cases) {
        // A capture for each case, so the text checked holds that case's message and none from the
        // cases before it.
        ConsoleCapture said;
        EXPECT_EQ(loadBytes(c.bytes, c.name), nullptr) << c.name;
        EXPECT_EQ(said.text().rfind(std::string("loadModule: ") + c.name + ": ", 0), 0u) << said.text();
        EXPECT_NE(said.text().find(c.reason), std::string::npos) << said.text();
        EXPECT_EQ(moduleFindByName(c.name), nullptr) << c.name;
    }
    // Several cases are altered copies of the base library, so its soname is checked as well as
    // the file names.
    EXPECT_EQ(moduleFindByName("ModTestBase"), nullptr);
    EXPECT_EQ(symListMatching(sysSymTbl, "").size(), symbols);
    EXPECT_EQ(openDescriptors(), descriptors);
}

TEST_F(ModuleLoad, UnloadsByModuleNameFileNameOrPath)
{
    for (const char* nameOrFile :
         {"ModTestBase", "ModTestBase.out", "ModTestBase.o", "/RamDisk0/ModTestBase.out", "host:Lib/ModTestBase.out"}) {
        // Loaded under an unrelated file name, so each form in the list must match the module's
        // name, not the file it came from. Each pass unloads again, so the next starts without the
        // module.
        ASSERT_NE(load(kBase, "mod.out"), nullptr);
        EXPECT_NE(moduleFindByName(nameOrFile), nullptr) << nameOrFile;
        EXPECT_EQ(unloadNamed(nameOrFile), OK) << nameOrFile;
        EXPECT_EQ(addressOf("modTestBaseValue"), nullptr) << nameOrFile;
    }
    ASSERT_NE(load(kBase, "mod.out"), nullptr);
    // Near misses: part of the name, the library's own file name, an extension that is not
    // dropped, and the file it was loaded from. The module stays loaded throughout, which the
    // look-up after the loop depends on.
    for (const char* other : {"", "ModTestBas", "libModTestBase.so", "ModTestBase.gz", "mod.out"}) {
        EXPECT_EQ(moduleFindByName(other), nullptr) << other;
        EXPECT_EQ(unld(other), ERROR) << other;
    }
    EXPECT_EQ(unld(nullptr), ERROR);
    EXPECT_EQ(unldByModuleId(nullptr, 0), ERROR);
    MODULE_ID id = moduleFindByName("ModTestBase");
    ASSERT_EQ(unloadNamed("ModTestBase"), OK);
    // The id now belongs to no loaded module and must be refused, just as null is.
    EXPECT_EQ(unldByModuleId(id, 0), ERROR) << "an unloaded module";
    EXPECT_EQ(moduleNameGet(nullptr), "");
}

TEST_F(ModuleLoad, LkupListsDefinitionsContainingTheText)
{
    ASSERT_NE(load(kBase, "ModTestBase.out"), nullptr);
    ASSERT_NE(load(kUser, "ModTestUser.out"), nullptr);
    std::vector<std::pair<std::string, std::string>> listed;
    // The whole sequence is compared, so the order counts: by name, then newest first where a name
    // is defined twice. The base's value appears once, although the user module refers to it.
    for (const SymbolEntry& entry : symListMatching(sysSymTbl, "modTest")) {
        listed.emplace_back(entry.name, entry.module);
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"modTestBaseConstructed", "ModTestBase"}, {"modTestBaseValue", "ModTestBase"},
        {"modTestShared", "ModTestUser"},          {"modTestShared", "ModTestBase"},
        {"modTestUserValue", "ModTestUser"},
    };
    EXPECT_EQ(listed, expected);

    ConsoleCapture said;
    // The text is taken from the middle of the name, so a look-up that compared only the
    // beginnings would list nothing.
    lkup("TestShared");
    const std::string text = said.text();
    char line[128];
    // Builds the expected first line in full, with the address as 16 hexadecimal digits. The
    // look-up by name gives the newest definition, which is also the one listed first.
    std::snprintf(line, sizeof line, "modTestShared             0x%016lx text (ModTestUser)\n",
                  reinterpret_cast<unsigned long>(addressOf("modTestShared")));
    EXPECT_EQ(text.rfind(line, 0), 0u) << text;
    EXPECT_NE(text.find(" text (ModTestBase)\n"), std::string::npos) << text;
    // One line for each of the two definitions, and no heading or summary.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

}  // namespace
