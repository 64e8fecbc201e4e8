// Text comparison as the engine compares text in conditions and orderings: without regard to case, under the
// database's sort order.
#pragma once

#include <string_view>

namespace archive {

// <0, 0, >0. Letters compare without regard to case; accented letters sort next to their base letter.
int compareText(std::string_view a, std::string_view b);

// Number of characters of UTF-8 text.
long textLength(std::string_view text);

}  // namespace archive
