#pragma once
// The system symbol table: every global symbol of the loaded modules (and the
// kernel's own entries), looked up by name as the kernel shell and the loaders
// do. A name defined by several modules resolves to the newest definition;
// unloading a module uncovers the one before it.
#include <cstdint>
#include <string>
#include <vector>

#include "vxworks/vxTypes.h"

using SYM_TYPE = uint8_t;
constexpr SYM_TYPE SYM_GLOBAL = 0x1;
constexpr SYM_TYPE SYM_TEXT = 0x4;  // code
constexpr SYM_TYPE SYM_DATA = 0x6;  // initialised or uninitialised data

struct SymbolTable;
using SYMTAB_ID = SymbolTable*;

// The one table of the system.
extern SYMTAB_ID sysSymTbl;

// The newest definition of name: its address and type. ERROR when no loaded
// module (nor the kernel) defines it.
STATUS symFindByName(SYMTAB_ID table, const char* name, char** value, SYM_TYPE* type);

// Adds a definition owned by the kernel itself (module name empty); it stays
// until the process ends.
STATUS symAdd(SYMTAB_ID table, const char* name, char* value, SYM_TYPE type);

struct SymbolEntry {
    std::string name;
    void* address = nullptr;
    SYM_TYPE type = 0;
    std::string module;  // empty for the kernel's own
};

// Every definition whose name contains text (all of them for an empty text),
// in name order, newest first among equal names.
std::vector<SymbolEntry> symListMatching(SYMTAB_ID table, const char* text);

// The shell's lkup: prints one line per definition whose name contains text,
// the name first and followed by blanks, then its address, type and module.
void lkup(const char* text);
