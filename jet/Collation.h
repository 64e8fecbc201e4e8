// Text order of a database: the sort key the engine's indexes order texts by. Texts whose keys are equal are
// equal for the engine (letters compare without regard to case; accents count).
#pragma once

#include <cstdint>
#include <string_view>

#include "jet/Jet.h"

namespace jet {

enum class TextOrder {
    General97,      // Jet 3 "General"
    GeneralLegacy,  // Jet 4 "General" as the older Jet 4 engines wrote it (sort version 0)
    General,        // Jet 4 "General" (sort version 1)
    // Sort version 0 as later engines key it: a letter that sorts as two ("ß" as "ss", "æ" as "ae") takes one
    // place, not two, when accent and unprintable codes are placed. Found in files they wrote.
    GeneralLegacyLate,
};

// The order for a file of `version` whose sort order is `sortOrder` (LCID) at `sortVersion`. Orders other than
// General are keyed as General.
TextOrder textOrderFor(JetVersion version, uint16_t sortOrder, uint16_t sortVersion);
inline TextOrder textOrderOf(const DatabaseInfo& info) {
    return textOrderFor(info.version, info.sortOrder, info.sortVersion);
}

// Sort key of a UTF-8 text. Keys compare as unsigned byte strings in the engine's order.
Bytes textSortKey(std::string_view text, TextOrder order);
inline Bytes textSortKey(const DatabaseInfo& info, std::string_view text) {
    return textSortKey(text, textOrderOf(info));
}

// True when the key of `text` under `order` depends on how letters that sort as two letters are counted: the text
// has such a letter and the order is one of the sort-version-0 orders.
bool keyCountsDoubleLetters(std::string_view text, TextOrder order);

// <0, 0, >0 as `a` sorts before, equal to, or after `b`.
int compareTexts(std::string_view a, std::string_view b, TextOrder order);

}  // namespace jet
