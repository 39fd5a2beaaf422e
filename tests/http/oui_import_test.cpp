// The import against a local HTTPS registry with its own certificate authority: certificates are
// checked as in production, only the authority trusted differs.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "platform/files.h"
#include "support/test_server.h"
#include "support/vendor_agent.h"

namespace qf::test {
namespace {

using namespace std::chrono_literals;

// 20 MiB of registry text whose last complete record before the cap is cut in its name
// ("ABCDEF,Cut" of "ABCDEF,Cut off here"), then more records past the cap.
std::string overCapCsv() {
  const size_t cap = 20 * 1024 * 1024;
  std::string csv = registryCsv(1200, 0x100000);
  std::string cut = "MA-L,ABCDEF,Cut off here\n";
  const size_t keep = std::string("MA-L,ABCDEF,Cut").size();
  std::string pad = "MA-L,000000," + std::string(1000, 'p') + "\n";
  while (csv.size() + pad.size() + keep < cap - 100) csv += pad;
  csv += "MA-L,000000," + std::string(cap - keep - csv.size() - 13, 'p') + "\n";
  csv += cut;
  for (int i = 0; i < 40000; ++i) csv += "MA-L,FEDCBA,After the cap\n";
  return csv;
}

class OuiImport : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    registry_ = new HttpsRegistry;
    registry_->putFile("oui.csv", registryCsv(1200));
    registry_->putFile("1000.csv", registryCsv(1000));
    registry_->putFile("999.csv", registryCsv(999));
    registry_->putFile("2400.csv", registryCsv(2400));
    registry_->putFile("empty.csv", "");
    registry_->putFile("noname.csv", "Registry,Assignment,Name\nMA-L,ABCDEF,Acme\n");
    registry_->putFile("big.csv", overCapCsv());
  }
  static void TearDownTestSuite() { delete registry_; }

  std::unique_ptr<Agent> agentFor(const std::string& path, std::chrono::seconds limit = 20s) {
    auto a = newVendorAgent(dir_, {registry_->url(path), registry_->caFile(), limit});
    seedOldTable(*a);
    return a;
  }
  std::string vendorsFile() const { return platform::joinPath(dir_.path(), "vendors.json"); }

  // The import failed with the expected error and changed nothing.
  void expectRefused(const std::string& path, const std::string& error, std::chrono::seconds limit = 20s) {
    auto a = agentFor(path, limit);
    Status st = a->downloadVendors();
    ASSERT_FALSE(st.ok()) << path << " was accepted";
    EXPECT_NE(st.error().text.find(error), std::string::npos) << path << ": " << st.error().text;
    auto t = tableOf(*a);
    EXPECT_EQ(t.vendors, kOldTable) << path;
    EXPECT_TRUE(sameTime(t.date, oldImportTime())) << path;
    EXPECT_FALSE(platform::fileExists(vendorsFile())) << path;
  }

  static HttpsRegistry* registry_;
  TempDir dir_;
};

HttpsRegistry* OuiImport::registry_ = nullptr;

TEST_F(OuiImport, ReplacesTheWholeTableAndItsDate) {
  for (std::string path : {"/files/oui.csv", "/gzip/oui.csv", "/redirect/10/oui.csv"}) {
    auto a = agentFor(path);
    WallTime before = WallTime::now();
    Status st = a->downloadVendors();
    WallTime after = WallTime::now();
    ASSERT_TRUE(st.ok()) << path << ": " << st.error().text;
    auto t = tableOf(*a);
    EXPECT_EQ(t.vendors.size(), 1200u) << path;
    EXPECT_EQ(t.vendors.count("FFFFFF"), 0u) << path;
    EXPECT_EQ(t.vendors["0004AF"], "Org 0004AF") << path;  // the last row
    EXPECT_FALSE(t.date.isZero());
    EXPECT_LE(before.utc, t.date.utc);
    EXPECT_GE(after.utc, t.date.utc);
    auto saved = tableInFile(dir_);
    EXPECT_EQ(saved.vendors, t.vendors) << path;
    EXPECT_TRUE(sameTime(saved.date, t.date))
        << formatTimeNanos(saved.date) << " " << formatTimeNanos(t.date);
  }
}

TEST_F(OuiImport, RefusesWhatIsNotACompleteRegistry) {
  struct Case {
    std::string path, error;
  } cases[] = {
      {"/status/404", "HTTP 404"},
      {"/status/503", "HTTP 503"},
      {"/files/missing.csv", "HTTP 404"},
      {"/files/empty.csv", "EOF"},
      {"/files/noname.csv", "format IEEE OUI inattendu"},
      {"/files/999.csv", "base fabricants incomplete"},
      {"/redirect/11/oui.csv", "edirect"},
      // The first half alone would hold 1200 entries: a cut transfer is a failure, not a short file.
      {"/cut/2400.csv", "transfer closed with"},
  };
  for (const auto& c : cases) expectRefused(c.path, c.error);
}

// Whoever sits on the network path must not supply the table: a redirect from the https registry to a
// plain http address fails the import before that address is asked anything.
TEST_F(OuiImport, RefusesARedirectToPlainHttp) {
  std::atomic<int> asked{0};
  TestServer plain([&](Request&, Reply& w) -> boost::asio::awaitable<void> {
    ++asked;
    w.body = registryCsv(1200, 0x400000);
    co_return;
  });
  const std::string port = std::to_string(plain.port());
  expectRefused("/plain/" + port + "/oui.csv",
                "redirection refusee vers une adresse non https: http://127.0.0.1:" + port + "/oui.csv");
  EXPECT_EQ(asked.load(), 0);
}

TEST_F(OuiImport, ExactlyOneThousandEntriesIsEnough) {
  auto a = agentFor("/files/1000.csv");
  Status st = a->downloadVendors();
  ASSERT_TRUE(st.ok()) << st.error().text;
  EXPECT_EQ(tableOf(*a).vendors.size(), 1000u);
}

TEST_F(OuiImport, ChecksTheServerCertificate) {
  auto a = newVendorAgent(dir_, {registry_->url("/files/oui.csv"), "", 20s});
  Status st = a->downloadVendors();
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.error().text.find("certificate"), std::string::npos) << st.error().text;
  EXPECT_TRUE(tableOf(*a).vendors.empty());
}

TEST_F(OuiImport, StalledBodyEndsAtTheTimeLimit) {
  expectRefused("/stall/2400.csv", "imed out", 1s);
}

TEST_F(OuiImport, ReadsNoMoreThanTwentyMebibytes) {
  auto a = agentFor("/files/big.csv");
  Status st = a->downloadVendors();
  ASSERT_TRUE(st.ok()) << st.error().text;
  auto t = tableOf(*a);
  EXPECT_EQ(t.vendors.size(), 1202u);
  EXPECT_EQ(t.vendors["ABCDEF"], "Cut");
  EXPECT_EQ(t.vendors.count("FEDCBA"), 0u);
}

// Two imports at once, each given a different file, while scans keep looking makers up: each import
// swaps in a whole table, the last one to finish wins, and no reader ever sees a table mixed from both.
TEST_F(OuiImport, ConcurrencyTwoImportsAtOnce) {
  registry_->putFile("a.csv", registryCsv(1100, 0x200000));
  registry_->putFile("b.csv", registryCsv(1300, 0x300000));
  auto a = agentFor("/either/a.csv/b.csv");
  auto whole = [](const VendorMap& v) {
    bool fromA = v.count("200000") != 0, fromB = v.count("300000") != 0;
    return (v.size() == 1 && v.count("FFFFFF")) || (v.size() == 1100 && fromA && !fromB) ||
           (v.size() == 1300 && fromB && !fromA);
  };
  std::atomic<bool> done{false};
  std::atomic<int> mixed{0};
  std::thread reader([&] {
    while (!done) {
      if (!whole(tableOf(*a).vendors)) ++mixed;
      std::this_thread::yield();  // leave the writers a way in
    }
  });
  Status s1, s2;
  std::thread t1([&] { s1 = a->downloadVendors(); });
  std::thread t2([&] { s2 = a->downloadVendors(); });
  t1.join();
  t2.join();
  done = true;
  reader.join();
  ASSERT_TRUE(s1.ok()) << s1.error().text;
  ASSERT_TRUE(s2.ok()) << s2.error().text;
  EXPECT_EQ(mixed.load(), 0);
  auto t = tableOf(*a);
  EXPECT_TRUE(whole(t.vendors) && t.vendors.size() > 1);
  EXPECT_EQ(tableInFile(dir_).vendors, t.vendors);  // the last save holds the last table
}

}  // namespace
}  // namespace qf::test
