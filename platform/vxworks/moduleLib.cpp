// Modules as shared objects: a private in-memory copy of the file, dlopen'ed
// with its symbols global, and its dynamic symbols entered in sysSymTbl.
#include "vxworks/moduleLib.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "vxworks/SymbolTable.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"
#include "vxworks/kernelCore.h"

struct LoadedModule {
    std::string name;
    void* handle = nullptr;
    int memfd = -1;  // open until unloaded: the path the object was opened by stays unique
};

namespace {

constexpr size_t kReadChunk = 1024 * 1024;
constexpr size_t kMaxMemfdName = 200;  // memfd_create takes at most 249 bytes

// Every loaded module, oldest first. Guarded by sysSymTbl->mutex.
std::vector<std::unique_ptr<LoadedModule>>& loadedModules()
{
    static auto* modules = new std::vector<std::unique_ptr<LoadedModule>>();
    return *modules;
}

std::string descriptorPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

std::string_view baseName(std::string_view path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The base name of the file open on fd; "module" when it has none.
std::string fileNameOf(int fd)
{
    char target[4096];
    const ssize_t length = readlink(descriptorPath(fd).c_str(), target, sizeof target - 1);
    if (length <= 0) {
        return "module";
    }
    const std::string_view base = baseName(std::string_view(target, static_cast<size_t>(length)));
    return base.empty() ? std::string("module") : std::string(base);
}

bool writeAll(int fd, const char* bytes, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

enum class CopyResult { Done, ReadFailed, WriteFailed };

// The rest of fd, chunk by chunk, into the private file: a module of tens of
// megabytes is never held whole in this process's own memory besides.
CopyResult copyRest(int fd, int copy)
{
    std::vector<char> chunk(kReadChunk);
    for (;;) {
        const int n = ioRead(fd, chunk.data(), chunk.size());
        if (n == 0) {
            return CopyResult::Done;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return CopyResult::ReadFailed;
        }
        if (!writeAll(copy, chunk.data(), static_cast<size_t>(n))) {
            return CopyResult::WriteFailed;
        }
    }
}

// The ELF header of this library as it lies in memory: what a module must match.
const ElfW(Ehdr)& ownHeader()
{
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&loadModule), &info);
    return *static_cast<const ElfW(Ehdr)*>(info.dli_fbase);
}

bool withinFile(uint64_t offset, uint64_t length, uint64_t fileSize)
{
    return offset <= fileSize && length <= fileSize - offset;
}

// Why bytes are no shared object this process can load, or empty. The loader
// would map segments that reach past the end of a truncated file and fault on
// touching them, so the file extents of the segments are checked first.
std::string elfProblem(std::string_view bytes)
{
    ElfW(Ehdr) header;
    if (bytes.size() < sizeof header) {
        return "too short for a shared object";
    }
    std::memcpy(&header, bytes.data(), sizeof header);
    const ElfW(Ehdr)& own = ownHeader();
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        return "not an ELF file";
    }
    if (header.e_ident[EI_CLASS] != own.e_ident[EI_CLASS] || header.e_ident[EI_DATA] != own.e_ident[EI_DATA] ||
        header.e_machine != own.e_machine) {
        return "built for another machine";
    }
    if (header.e_type != ET_DYN) {
        return "not a shared object";
    }
    if (header.e_phentsize != sizeof(ElfW(Phdr)) ||
        !withinFile(header.e_phoff, uint64_t{header.e_phnum} * sizeof(ElfW(Phdr)), bytes.size())) {
        return "truncated (program headers)";
    }
    for (size_t i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment;
        std::memcpy(&segment, bytes.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        if ((segment.p_type == PT_LOAD || segment.p_type == PT_DYNAMIC) &&
            !withinFile(segment.p_offset, segment.p_filesz, bytes.size())) {
            return "truncated (segments reach past its end)";
        }
    }
    return {};
}

// The C library takes an object opened by a path it already knows for that
// object. A module whose unload left it in memory (a later module needs it,
// or it may not be unloaded) keeps its "/proc/self/fd/N" name after N was
// closed: a descriptor number still known so is moved to a free higher one.
int freshDescriptor(int fd)
{
    for (;;) {
        void* known = dlopen(descriptorPath(fd).c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (known == nullptr) {
            return fd;
        }
        dlclose(known);
        const int moved = fcntl(fd, F_DUPFD_CLOEXEC, fd + 1);
        close(fd);
        if (moved < 0) {
            return -1;
        }
        fd = moved;
    }
}

// Why the private file holding a module is no shared object this process can
// load, or empty; read through a mapping, which touches only the headers.
std::string elfProblemOf(int fd)
{
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        return std::strerror(errno);
    }
    const auto size = static_cast<size_t>(status.st_size);
    if (size == 0) {
        return elfProblem({});
    }
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
        return std::strerror(errno);
    }
    std::string problem = elfProblem(std::string_view(static_cast<const char*>(mapped), size));
    munmap(mapped, size);
    return problem;
}

// glibc rewrites the dynamic section's addresses to run-time ones where the
// section is writable; elsewhere they are still offsets from the load address.
uintptr_t runTimeAddress(const link_map& map, uintptr_t value)
{
    return value < map.l_addr ? map.l_addr + value : value;
}

// Symbols in the table that DT_GNU_HASH describes: past the highest index a
// bucket names, its chain runs to the entry with the low bit set.
size_t gnuHashSymbolCount(const uint32_t* table)
{
    const uint32_t bucketCount = table[0];
    const uint32_t firstHashed = table[1];
    const uint32_t bloomWords = table[2];
    const auto* buckets = reinterpret_cast<const uint32_t*>(reinterpret_cast<const ElfW(Addr)*>(table + 4) + bloomWords);
    const uint32_t* chains = buckets + bucketCount;
    uint32_t last = 0;
    for (uint32_t i = 0; i < bucketCount; ++i) {
        last = std::max(last, buckets[i]);
    }
    if (last < firstHashed) {
        return firstHashed;
    }
    while ((chains[last - firstHashed] & 1u) == 0) {
        ++last;
    }
    return size_t{last} + 1;
}

struct DynamicSymbols {
    const ElfW(Sym)* symbols = nullptr;
    const char* strings = nullptr;
    size_t count = 0;
    const char* soname = nullptr;
};

DynamicSymbols dynamicSymbols(const link_map& map)
{
    DynamicSymbols found;
    const uint32_t* gnuHash = nullptr;
    const uint32_t* hash = nullptr;
    ElfW(Xword) soname = 0;
    bool hasSoname = false;
    for (const ElfW(Dyn)* entry = map.l_ld; entry->d_tag != DT_NULL; ++entry) {
        switch (entry->d_tag) {
        case DT_SYMTAB:
            found.symbols = reinterpret_cast<const ElfW(Sym)*>(runTimeAddress(map, entry->d_un.d_ptr));
            break;
        case DT_STRTAB:
            found.strings = reinterpret_cast<const char*>(runTimeAddress(map, entry->d_un.d_ptr));
            break;
        case DT_GNU_HASH:
            gnuHash = reinterpret_cast<const uint32_t*>(runTimeAddress(map, entry->d_un.d_ptr));
            break;
        case DT_HASH:
            hash = reinterpret_cast<const uint32_t*>(runTimeAddress(map, entry->d_un.d_ptr));
            break;
        case DT_SONAME:
            soname = entry->d_un.d_val;
            hasSoname = true;
            break;
        default:
            break;
        }
    }
    if (found.strings != nullptr && hasSoname) {
        found.soname = found.strings + soname;
    }
    if (gnuHash != nullptr) {
        found.count = gnuHashSymbolCount(gnuHash);
    } else if (hash != nullptr) {
        found.count = hash[1];  // nchain: one chain entry per symbol
    }
    if (found.symbols == nullptr || found.strings == nullptr) {
        found.count = 0;
    }
    return found;
}

// "libPixelbed.so" is the module Pixelbed.
std::string moduleNameOf(const char* soname, const std::string& fileName)
{
    if (soname == nullptr || *soname == '\0') {
        return fileName;
    }
    std::string_view name(soname);
    if (name.starts_with("lib")) {
        name.remove_prefix(3);
    }
    const size_t so = name.find(".so");
    if (so != std::string_view::npos && (so + 3 == name.size() || name[so + 3] == '.')) {
        name = name.substr(0, so);
    }
    return name.empty() ? fileName : std::string(name);
}

// Functions and data the module defines and exports.
void addSymbols(SymbolTable& table, LoadedModule* module, const link_map& map, const DynamicSymbols& dynamic)
{
    for (size_t i = 0; i < dynamic.count; ++i) {
        const ElfW(Sym)& symbol = dynamic.symbols[i];
        const unsigned type = ELF64_ST_TYPE(symbol.st_info);
        const unsigned binding = ELF64_ST_BIND(symbol.st_info);
        const unsigned visibility = ELF64_ST_VISIBILITY(symbol.st_other);
        if (symbol.st_shndx == SHN_UNDEF || (type != STT_FUNC && type != STT_OBJECT) ||
            (binding != STB_GLOBAL && binding != STB_WEAK) ||
            (visibility != STV_DEFAULT && visibility != STV_PROTECTED) || symbol.st_name == 0) {
            continue;
        }
        const SYM_TYPE symType = SYM_GLOBAL | (type == STT_FUNC ? SYM_TEXT : SYM_DATA);
        auto* address = reinterpret_cast<void*>(map.l_addr + symbol.st_value);
        table.add(dynamic.strings + symbol.st_name, SymbolTable::Definition{address, symType, module});
    }
}

std::string_view withoutObjectSuffix(std::string_view name)
{
    for (std::string_view suffix : {".out", ".o", ".so"}) {
        if (name.size() > suffix.size() && name.ends_with(suffix)) {
            return name.substr(0, name.size() - suffix.size());
        }
    }
    return name;
}

bool namedBy(const LoadedModule& module, std::string_view nameOrFile)
{
    const std::string_view base = baseName(nameOrFile);
    return nameOrFile == module.name || base == module.name || withoutObjectSuffix(base) == module.name;
}

// The newest loaded module of that name; the caller holds the table's lock.
LoadedModule* findModule(std::string_view nameOrFile)
{
    const auto& modules = loadedModules();
    for (auto at = modules.rbegin(); at != modules.rend(); ++at) {
        if (namedBy(**at, nameOrFile)) {
            return at->get();
        }
    }
    return nullptr;
}

}  // namespace

MODULE_ID loadModule(int fd, int /*symFlag*/)
{
    vxk::RecordedLock lock(sysSymTbl->mutex);
    const std::string fileName = fileNameOf(fd);
    const int copy = memfd_create(fileName.substr(0, kMaxMemfdName).c_str(), MFD_CLOEXEC);
    const CopyResult copied = copy < 0 ? CopyResult::WriteFailed : copyRest(fd, copy);
    if (copied != CopyResult::Done) {
        const int error = errno;
        if (copy >= 0) {
            close(copy);
        }
        conPrintf(copied == CopyResult::ReadFailed ? "loadModule: %s: cannot be read: %s\n"
                                                   : "loadModule: %s: no memory for its copy: %s\n",
                  fileName.c_str(), std::strerror(error));
        return nullptr;
    }
    const std::string problem = elfProblemOf(copy);
    if (!problem.empty()) {
        close(copy);
        conPrintf("loadModule: %s: %s\n", fileName.c_str(), problem.c_str());
        return nullptr;
    }
    auto module = std::make_unique<LoadedModule>();
    module->memfd = freshDescriptor(copy);
    if (module->memfd < 0) {
        conPrintf("loadModule: %s: no memory for its copy: %s\n", fileName.c_str(), std::strerror(errno));
        return nullptr;
    }
    dlerror();
    module->handle = dlopen(descriptorPath(module->memfd).c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (module->handle == nullptr) {
        const char* reason = dlerror();
        conPrintf("loadModule: %s: %s\n", fileName.c_str(), reason != nullptr ? reason : "cannot be loaded");
        close(module->memfd);
        return nullptr;
    }
    link_map* map = nullptr;
    dlinfo(module->handle, RTLD_DI_LINKMAP, &map);
    const DynamicSymbols dynamic = dynamicSymbols(*map);
    module->name = moduleNameOf(dynamic.soname, fileName);
    addSymbols(*sysSymTbl, module.get(), *map, dynamic);
    loadedModules().push_back(std::move(module));
    return loadedModules().back().get();
}

STATUS unldByModuleId(MODULE_ID id, int /*options*/)
{
    vxk::RecordedLock lock(sysSymTbl->mutex);
    auto& modules = loadedModules();
    auto at = std::find_if(modules.begin(), modules.end(), [id](const auto& m) { return m.get() == id; });
    if (id == nullptr || at == modules.end()) {
        return ERROR;
    }
    sysSymTbl->removeModule(id);
    dlclose(id->handle);
    close(id->memfd);
    modules.erase(at);
    return OK;
}

STATUS unld(const char* nameOrFile, int options)
{
    if (nameOrFile == nullptr) {
        return ERROR;
    }
    // Read before the lock: a bad pointer from the shell faults with nothing held.
    const std::string wanted = nameOrFile;
    vxk::RecordedLock lock(sysSymTbl->mutex);
    LoadedModule* module = findModule(wanted);
    return module != nullptr ? unldByModuleId(module, options) : ERROR;
}

MODULE_ID moduleFindByName(const char* nameOrFile)
{
    if (nameOrFile == nullptr) {
        return nullptr;
    }
    const std::string wanted = nameOrFile;
    vxk::RecordedLock lock(sysSymTbl->mutex);
    return findModule(wanted);
}

std::string moduleNameGet(MODULE_ID id)
{
    return id != nullptr ? id->name : std::string();
}
