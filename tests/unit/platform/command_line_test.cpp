#include "platform/command_line.h"

#include <gtest/gtest.h>

namespace qf::platform {
namespace {

// Each expected text is what the C runtime's parser turns back into exactly the one argument.
TEST(WindowsCommandLine, EachArgumentStaysOneArgument) {
  struct Case {
    std::string arg, quoted;
  } cases[] = {
      {"127.0.0.1", "127.0.0.1"},
      {"", "\"\""},
      {"a b", "\"a b\""},
      {"tab\there", "\"tab\there\""},
      {"x\"y", "\"x\\\"y\""},
      {"c:\\dir\\", "c:\\dir\\"},              // no blank: backslashes stay as they are
      {"c:\\my dir\\", "\"c:\\my dir\\\\\""},  // before the closing quote: doubled
      {"a\\\"b", "\"a\\\\\\\"b\""},            // a backslash before a quote: 2n+1
      {"1 -n 99", "\"1 -n 99\""},              // cannot add a switch
      {"\" & calc", "\"\\\" & calc\""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(windowsCommandLine("C:\\w\\ping.exe", {"-n", c.arg}), "\"C:\\w\\ping.exe\" -n " + c.quoted)
        << c.arg;
}

TEST(WindowsCommandLine, ProgramPathIsQuotedWhole) {
  EXPECT_EQ(windowsCommandLine("C:\\Program Files\\x.exe", {}), "\"C:\\Program Files\\x.exe\"");
}

}  // namespace
}  // namespace qf::platform
