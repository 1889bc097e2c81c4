#pragma once
// The store behind sysSymTbl (symLib.h): the definitions of every name, in
// the order they were added. The module loader (moduleLib.h) adds a module's
// definitions after loading it and removes them before unloading it; the
// kernel's own entries have no module. One recursive lock guards the table
// and the list of loaded modules, so that loads, unloads and look-ups are
// seen in one order; it is recursive because a module's static constructors,
// which run inside a load, may look names up.
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "vxworks/moduleLib.h"
#include "vxworks/symLib.h"

struct SymbolTable {
    struct Definition {
        void* address;
        SYM_TYPE type;
        MODULE_ID module;  // null for the kernel's own
    };

    SymbolTable() = default;
    SymbolTable(const SymbolTable&) = delete;
    SymbolTable& operator=(const SymbolTable&) = delete;

    // Callers hold mutex for every call below.
    void add(std::string_view name, const Definition& definition);
    void removeModule(MODULE_ID module);
    // The newest definition of name, or null.
    const Definition* newest(std::string_view name) const;
    // Every definition whose name contains text, in name order, newest first among equal names.
    std::vector<SymbolEntry> matching(std::string_view text) const;

    std::recursive_mutex mutex;

private:
    // The definitions of each name, oldest first.
    std::map<std::string, std::vector<Definition>, std::less<>> names_;
};
