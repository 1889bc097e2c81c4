// The system symbol table's calls and the shell's lkup.
#include "vxworks/symLib.h"

#include <cinttypes>
#include <mutex>

#include "vxworks/SymbolTable.h"
#include "vxworks/console.h"
#include "vxworks/kernelCore.h"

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
    // The caller's memory is read and written with the table unlocked: a bad
    // pointer from the shell faults with nothing held or allocated.
    vxk::touchForWrite(value, value != nullptr ? sizeof *value : 0);
    vxk::touchForWrite(type, type != nullptr ? sizeof *type : 0);
    const std::string wanted = name;
    SymbolTable::Definition found{};
    {
        vxk::RecordedLock lock(table->mutex);
        const SymbolTable::Definition* newest = table->newest(wanted);
        if (newest == nullptr) {
            return ERROR;
        }
        found = *newest;
    }
    if (value != nullptr) {
        *value = static_cast<char*>(found.address);
    }
    if (type != nullptr) {
        *type = found.type;
    }
    return OK;
}

STATUS symAdd(SYMTAB_ID table, const char* name, char* value, SYM_TYPE type)
{
    if (table == nullptr || name == nullptr || *name == '\0') {
        return ERROR;
    }
    const std::string added = name;
    vxk::RecordedLock lock(table->mutex);
    table->add(added, SymbolTable::Definition{value, type, nullptr});
    return OK;
}

std::vector<SymbolEntry> symListMatching(SYMTAB_ID table, const char* text)
{
    if (table == nullptr) {
        return {};
    }
    // Read before the lock: a bad pointer from the shell faults with nothing held.
    const std::string pattern = text != nullptr ? text : "";
    vxk::RecordedLock lock(table->mutex);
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
