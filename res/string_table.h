// The string table as C++ data, built from the same rows as the resource
// script's STRINGTABLE, for platforms without Win32 resources.
#pragma once

#include <cstddef>

#include "res/texts.h"

namespace tavrin {

struct StringTableEntry {
    unsigned id;
    const char* text;
};

#define TAVRIN_STRING_TABLE_ENTRY(id, text) StringTableEntry{id, text},
inline constexpr StringTableEntry kStringTable[] = {TAVRIN_STRING_TABLE(TAVRIN_STRING_TABLE_ENTRY)};
#undef TAVRIN_STRING_TABLE_ENTRY

// The text of entry `id`, or null when the table lacks it.
inline const char* FindStringTableText(unsigned id) {
    for (const StringTableEntry& entry : kStringTable)
        if (entry.id == id) return entry.text;
    return nullptr;
}

}  // namespace tavrin
