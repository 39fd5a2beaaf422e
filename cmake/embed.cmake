# Turns INPUT into a C++ source that defines qf::kPageHtml with its exact bytes.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hexlen)
math(EXPR size "${hexlen} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(([^,]*,){24})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT} "// Generated from the local page; do not edit.\n#include <string_view>\nnamespace qf {\nstatic const unsigned char kPageBytes[] = {\n${bytes}0};\nextern const std::string_view kPageHtml(reinterpret_cast<const char*>(kPageBytes), ${size});\n}  // namespace qf\n")
