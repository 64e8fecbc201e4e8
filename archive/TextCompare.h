// Text comparison as the engine compares text in conditions and orderings: without regard to case, under the
// database's sort order.
#pragma once

#include <string_view>

#include "jet/Jet.h"

namespace archive {

// <0, 0, >0 as `a` sorts before, equal to or after `b` in `order`.
int compareText(std::string_view a, std::string_view b, jet::TextOrder order = jet::TextOrder::General);

// Number of characters of UTF-8 text.
long textLength(std::string_view text);

}  // namespace archive
