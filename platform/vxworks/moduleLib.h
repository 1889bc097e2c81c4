#pragma once
// Run-time loadable modules. Each firmware module is a shared object that is
// loaded into the process with all its global symbols visible to the modules
// loaded after it (dlopen RTLD_NOW | RTLD_GLOBAL), as the kernel's loader
// links a module against the symbol table and the modules before it. Load a
// module only after the modules it needs: the libraries it names (DT_NEEDED)
// resolve by their names to the copies already loaded.
//
// The loaded image is a private copy of the file, so that the file may be
// removed or overwritten at once, and so that two loads never share one
// object even when they come from the same path.
#include <string>

#include "vxworks/vxTypes.h"

// symFlag of loadModule(): every global symbol goes into the system table.
// It is the only kind of load there is: every load enters the module's
// global functions and data, whatever symFlag says.
constexpr int LOAD_ALL_SYMBOLS = 0xC;

struct LoadedModule;
using MODULE_ID = LoadedModule*;

// Loads the shared object read from the open file fd (read from its current
// position to its end). Its static constructors run before the call returns.
// Every global symbol it defines is added to sysSymTbl (symLib.h), the newest
// definition of a name winning. The module's name is the shared object's own
// name without "lib" and ".so" (its DT_SONAME), or the file's base name when
// it has none. Null on failure (not a shared object of this machine, a
// truncated file, a needed library or symbol missing): a console line says
// why and nothing stays loaded. Loads, unloads and look-ups are serialised.
MODULE_ID loadModule(int fd, int symFlag);

// Unloads a module: its symbols leave sysSymTbl first (uncovering older
// definitions of the same names), then the shared object is closed; it stays
// in memory while a module loaded after it needs it. ERROR when id is no
// loaded module.
STATUS unldByModuleId(MODULE_ID id, int options);

// Unloads the newest loaded module whose name matches: the module name itself,
// or a file name whose base name, as it is or without a ".out", ".o" or ".so"
// suffix, equals the module name ("Pixelbed", "Pixelbed.out",
// "/RamDisk0/Pixelbed.out"). ERROR when none matches.
STATUS unld(const char* nameOrFile, int options = 0);

// The newest loaded module of that name (same matching as unld), or null.
MODULE_ID moduleFindByName(const char* nameOrFile);

// The module's name; empty for null.
std::string moduleNameGet(MODULE_ID id);
