#include "discovery/domain_name.h"

#include <gtest/gtest.h>

#include <string>

namespace qf {
namespace {

TEST(DomainName, WellFormedNames) {
  const std::string label63(63, 'a');
  const std::string long253 = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
  ASSERT_EQ(long253.size(), 253u);
  for (std::string ok : {std::string("box.home"), std::string("box.home."), std::string("."),
                         std::string("my-pc"), std::string("_printer._tcp.local"), std::string("1-2"),
                         std::string("a1.2"), std::string("UPPER.Case"), label63, long253, long253 + "."})
    EXPECT_TRUE(isWellFormedDomainName(ok)) << ok;
  for (std::string bad :
       {std::string(""), std::string(".."), std::string(".box"), std::string("box..home"),
        std::string("-box"), std::string("box-"), std::string("box-.home"), std::string("box.-home"),
        std::string("123"), std::string("1.2.3.4"), std::string("1.2.3.4."), std::string("bo x"),
        std::string("böx"), std::string("box\n.evil"), std::string("<script>"), label63 + "a",
        label63 + "a.home", long253 + "c", long253 + "c."})
    EXPECT_FALSE(isWellFormedDomainName(bad)) << bad;
}

}  // namespace
}  // namespace qf
