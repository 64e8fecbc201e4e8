// Text order of a database beyond what jet/Jet.h offers (TextOrder, textSortKey, compareTexts): what index upkeep
// needs to know about a text's key.
#pragma once

#include <string_view>

#include "jet/Jet.h"

namespace jet {

// True when the key of `text` under `order` depends on how letters that sort as two letters are counted: the text
// has such a letter and the order is one of the sort-version-0 orders.
bool keyCountsDoubleLetters(std::string_view text, TextOrder order);

}  // namespace jet
