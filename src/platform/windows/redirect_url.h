#pragma once
// Where a redirect leads: a Location value resolved against the address that gave it. Free of Windows
// headers, so the rules are tested everywhere.
#include <optional>
#include <string>
#include <string_view>

namespace qf::platform {

// The absolute address of a Location value (absolute, scheme-relative, absolute path, query only or
// relative path; its fragment dropped) for a base of the form scheme "://" authority [path]. Nothing
// when the Location is empty or the base has no "://".
std::optional<std::string> resolveRedirect(std::string_view base, std::string_view location);

// Whether a response with this status and a Location header is followed, as libcurl does for a GET.
bool isFollowedRedirect(int status);

}  // namespace qf::platform
