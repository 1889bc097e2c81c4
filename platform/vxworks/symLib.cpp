// The system symbol table's calls and the shell's lkup.
#include "vxworks/symLib.h"

#include <cinttypes>
#include <mutex>

#include "vxworks/SymbolTable.h"
#include "vxworks/console.h"

namespace {

SymbolTable systemTable;

// Width of the name column of lkup, as the kernel shell prints it; a longer
// name is still followed by a blank.
constexpr int kLkupNameWidth = 25;

const char* typeName(SYM_TYPE type)
{
    return (type & ~SYM_GLOBAL) == SYM_TEXT ? "text" : "data";
}

}  // namespace

SYMTAB_ID sysSymTbl = &systemTable;

STATUS symFindByName(SYMTAB_ID table, const char* name, char** value, SYM_TYPE* type)
{
    if (table == nullptr || name == nullptr) {
        return ERROR;
    }
    std::lock_guard<std::recursive_mutex> lock(table->mutex);
    const SymbolTable::Definition* found = table->newest(name);
    if (found == nullptr) {
        return ERROR;
    }
    if (value != nullptr) {
        *value = static_cast<char*>(found->address);
    }
    if (type != nullptr) {
        *type = found->type;
    }
    return OK;
}

STATUS symAdd(SYMTAB_ID table, const char* name, char* value, SYM_TYPE type)
{
    if (table == nullptr || name == nullptr || *name == '\0') {
        return ERROR;
    }
    std::lock_guard<std::recursive_mutex> lock(table->mutex);
    table->add(name, SymbolTable::Definition{value, type, nullptr});
    return OK;
}

std::vector<SymbolEntry> symListMatching(SYMTAB_ID table, const char* text)
{
    if (table == nullptr) {
        return {};
    }
    // Read before the lock: a bad pointer from the shell faults with nothing held.
    const std::string pattern = text != nullptr ? text : "";
    std::lock_guard<std::recursive_mutex> lock(table->mutex);
    return table->matching(pattern);
}

void lkup(const char* text)
{
    for (const SymbolEntry& entry : symListMatching(sysSymTbl, text)) {
        const auto address = reinterpret_cast<uintptr_t>(entry.address);
        if (entry.module.empty()) {
            conPrintf("%-*s 0x%016" PRIxPTR " %s\n", kLkupNameWidth, entry.name.c_str(), address,
                      typeName(entry.type));
        } else {
            conPrintf("%-*s 0x%016" PRIxPTR " %-4s (%s)\n", kLkupNameWidth, entry.name.c_str(), address,
                      typeName(entry.type), entry.module.c_str());
        }
    }
}
