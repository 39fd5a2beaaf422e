#pragma once
#include <string_view>

namespace qf {
extern const std::string_view kPageHtml;  // the local page, embedded at build time
}
