// The definitions of each name, newest last.
#include "vxworks/SymbolTable.h"

#include <algorithm>

// Stacks each name's definitions so that a later one shadows the earlier ones, and removing its
// module brings the previous one back into view.
void SymbolTable::add(std::string_view name, const Definition& definition)
{
    auto at = names_.find(name);
    if (at == names_.end()) {
        at = names_.emplace(std::string(name), std::vector<Definition>()).first;
    }
    at->second.push_back(definition);
}

void SymbolTable::removeModule(MODULE_ID module)
{
    for (auto at = names_.begin(); at != names_.end();) {
        std::erase_if(at->second, [module](const Definition& d) { return d.module == module; });
        // A name left without definitions goes too, since newest() calls back() on whatever it
        // finds, which needs a non-empty vector.
        at = at->second.empty() ? names_.erase(at) : std::next(at);
    }
}

const SymbolTable::Definition* SymbolTable::newest(std::string_view name) const
{
    auto at = names_.find(name);
    // Points into the vector: a later add() of this name or a removeModule() can invalidate it.
    return at != names_.end() ? &at->second.back() : nullptr;
}

std::vector<SymbolEntry> SymbolTable::matching(std::string_view text) const
{
    std::vector<SymbolEntry> entries;
    for (const auto& [name, definitions] : names_) {
        // An empty text is found in every name, so it lists the whole table.
        if (name.find(text) == std::string::npos) {
            continue;
        }
        for (auto d = definitions.rbegin(); d != definitions.rend(); ++d) {
            entries.push_back(SymbolEntry{name, d->address, d->type, moduleNameGet(d->module)});
        }
    }
    return entries;
}
