#pragma once
// Browsers' JSON.stringify writes half of a UTF-16 pair as an escape of its own when a string is cut
// inside an emoji; a strict decoder refuses the whole value for it, a lenient one reads U+FFFD.
#include <optional>
#include <string>
#include <string_view>

namespace qf::json {

// The text with every \uXXXX escape that is half of no surrogate pair rewritten as \ufffd (the same
// length, so positions in the text stay valid), or nothing when there is none to rewrite.
std::optional<std::string> replaceLoneSurrogates(std::string_view text);

}  // namespace qf::json
