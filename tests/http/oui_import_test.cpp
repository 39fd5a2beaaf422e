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

// The prefixes of the finer blocks in registryWith(), each named after the IEEE as in the real MA-L
// list, and one more prefix of the IEEE's with no finer block in the lists.
const std::string kIeeeParents =
    "MA-L,208593,IEEE Registration Authority,445 Hoes Lane Piscataway NJ US 08554 \r\n"
    "MA-L,70B3D5,IEEE Registration Authority,445 Hoes Lane Piscataway NJ US 08554 \r\n"
    "MA-L,0050C2,IEEE Registration Authority,445 Hoes Lane Piscataway NJ US 08554 \r\n"
    "MA-L,40D855,IEEE Registration Authority,445 Hoes Lane Piscataway NJ US 08554 \r\n";

// 2000 MA-M blocks: with them a short MA-L list would pass the floor if the floor counted every list.
std::string manyBlocks() {
  std::string rows;
  char key[16];
  for (int i = 0; i < 2000; ++i) {
    std::snprintf(key, sizeof key, "%07X", 0xA000000 + i);
    rows += "MA-M," + std::string(key) + ",Block " + key + ",1 Road Town FR 75000 \r\n";
  }
  return blockCsv(rows);
}

// One list of the registry "std" that fails, the others served as they are.
struct ListFault {
  std::string path;    // in the registry
  std::string suffix;  // what the server makes of the file: "" as it is, ".status" or ".cut"
  std::string content;
  bool missing = false;
  std::string error;
};

class OuiImport : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    registry_ = new HttpsRegistry;
    registry_->putRegistry("std", registryWith(registryCsv(1200)));
    registry_->putRegistry("1000", registryWith(registryCsv(1000)));
    auto short999 = registryWith(registryCsv(999));
    short999.mam = manyBlocks();
    registry_->putRegistry("999", short999);
    registry_->putRegistry("2400", registryWith(registryCsv(2400)));
    registry_->putRegistry("empty", registryWith(""));
    registry_->putRegistry("noname", registryWith("Registry,Assignment,Name\nMA-L,ABCDEF,Acme\n"));
    registry_->putRegistry("big", registryWith(overCapCsv()));
    registry_->putRegistry("ieee", registryWith(registryCsv(1200) + kIeeeParents));
  }
  static void TearDownTestSuite() { delete registry_; }

  // An agent whose registry is the set under `base` (a path of the stand-in registry).
  std::unique_ptr<Agent> agentFor(const std::string& base, std::chrono::seconds limit = 20s) {
    auto a = newVendorAgent(dir_, {registry_->url(base), registry_->caFile(), limit});
    seedOldTable(*a);
    return a;
  }
  std::string vendorsFile() const { return platform::joinPath(dir_.path(), "vendors.json"); }

  // The import failed with the expected error and changed nothing.
  void expectRefused(const std::string& base, const std::string& error, std::chrono::seconds limit = 20s) {
    auto a = agentFor(base, limit);
    Status st = a->downloadVendors();
    ASSERT_FALSE(st.ok()) << base << " was accepted";
    EXPECT_NE(st.error().text.find(error), std::string::npos) << base << ": " << st.error().text;
    auto t = tableOf(*a);
    EXPECT_EQ(t.vendors, kOldTable) << base;
    EXPECT_TRUE(sameTime(t.date, oldImportTime())) << base;
    EXPECT_FALSE(platform::fileExists(vendorsFile())) << base;
  }

  // The registry "std" with one list replaced by a fault, in a set of its own.
  static std::string setWithFault(const ListFault& f) {
    static int sets = 0;
    std::string set = "fault" + std::to_string(++sets);
    auto lists = registryWith(registryCsv(1200));
    registry_->putRegistry(set, lists);
    registry_->removeFile(set + f.path);
    if (!f.missing) registry_->putFile(set + f.path + f.suffix, f.content);
    return set;
  }

  static HttpsRegistry* registry_;
  TempDir dir_;
};

HttpsRegistry* OuiImport::registry_ = nullptr;

TEST_F(OuiImport, ReplacesTheWholeTableAndItsDate) {
  for (std::string path : {"/files/std", "/gzip/std", "/redirect/10/std"}) {
    auto a = agentFor(path);
    WallTime before = WallTime::now();
    Status st = a->downloadVendors();
    WallTime after = WallTime::now();
    ASSERT_TRUE(st.ok()) << path << ": " << st.error().text;
    auto t = tableOf(*a);
    EXPECT_EQ(t.vendors.size(), 1200u + kBlockEntries) << path;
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
      {"/files/missing", "HTTP 404"},
      {"/files/empty", "EOF"},
      {"/files/noname", "format IEEE OUI inattendu"},
      // The floor counts the whole prefixes alone, however many finer blocks follow them.
      {"/files/999", "base fabricants incomplete"},
      {"/redirect/11/std", "edirect"},
      // The first half alone would hold 1200 entries: a cut transfer is a failure, not a short file.
      {"/cut/2400", "transfer closed with"},
  };
  for (const auto& c : cases) expectRefused(c.path, c.error);
}

// One import is one step: a table read whole from the first list, and from some of the others, is
// dropped when any list fails, with that list's error.
TEST_F(OuiImport, AnyListThatFailsLeavesTableTimeAndFileAsTheyWere) {
  const std::string half = registryCsv(2400);
  const ListFault faults[] = {
      {"/oui28/mam.csv", "", "", true, "HTTP 404"},
      {"/oui36/oui36.csv", ".status", "503", false, "HTTP 503"},
      {"/iab/iab.csv", ".cut", half, false, "transfer closed with"},
      {"/oui28/mam.csv", "", "Registry,Assignment,Name\nMA-M,ABCDEF1,Acme\n", false,
       "format IEEE OUI inattendu"},
      {"/oui36/oui36.csv", "", "Assignment,Organization \"Name\"\n", false,
       "CSV ligne 1: guillemet dans un champ sans guillemets"},
      {"/iab/iab.csv", "", "", false, "EOF"},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(f.path + f.suffix + " " + f.error);
    expectRefused("/files/" + setWithFault(f), f.error);
  }
}

// A device of a maker with a finer block gets that maker, not the IEEE's name for the prefix around
// it; the table keeps every entry, and vendors.json brings the finer blocks back at the next start.
TEST_F(OuiImport, NamesTheMakerOfTheFinestBlock) {
  auto a = agentFor("/files/ieee");
  Status st = a->downloadVendors();
  ASSERT_TRUE(st.ok()) << st.error().text;
  struct Case {
    std::string mac, maker;
  } cases[] = {
      {"70:B3:D5:F2:F1:23", "TELEPLATFORMS"},                // MA-S
      {"20:85:93:B4:56:78", "IOG Products LLC"},             // MA-M
      {"00:50:C2:7D:5A:BC", "DEUTA-WERKE GmbH"},             // IAB
      {"00:04:AF:12:34:56", "Org 0004AF"},                   // MA-L
      {"70:B3:D5:F3:00:00", "IEEE Registration Authority"},  // the next MA-S block, not listed
      {"20:85:93:C4:56:78", "IEEE Registration Authority"},  // the next MA-M block, not listed
      {"40:D8:55:12:34:56", "IEEE Registration Authority"},  // no finer block at all
  };
  for (const auto& c : cases) EXPECT_EQ(a->vendors().vendorForMAC(c.mac), c.maker) << c.mac;
  EXPECT_EQ(a->vendors().snapshot()->rows.size(), 1200u + 4 + kBlockEntries);

  auto next = newVendorAgent(dir_, {registry_->url("/files/ieee"), registry_->caFile(), 20s});
  EXPECT_EQ(next->vendors().snapshot()->rows.size(), 1200u + 4 + kBlockEntries);
  for (const auto& c : cases)
    EXPECT_EQ(next->vendors().vendorForMAC(c.mac), c.maker) << "reloaded: " << c.mac;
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
  expectRefused("/plain/" + port,
                "redirection refusee vers une adresse non https: http://127.0.0.1:" + port + "/oui/oui.csv");
  EXPECT_EQ(asked.load(), 0);
}

TEST_F(OuiImport, ExactlyOneThousandEntriesIsEnough) {
  auto a = agentFor("/files/1000");
  Status st = a->downloadVendors();
  ASSERT_TRUE(st.ok()) << st.error().text;
  EXPECT_EQ(tableOf(*a).vendors.size(), 1000u + kBlockEntries);
}

TEST_F(OuiImport, ChecksTheServerCertificate) {
  auto a = newVendorAgent(dir_, {registry_->url("/files/std"), "", 20s});
  Status st = a->downloadVendors();
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.error().text.find("certificate"), std::string::npos) << st.error().text;
  EXPECT_TRUE(tableOf(*a).vendors.empty());
}

TEST_F(OuiImport, StalledBodyEndsAtTheTimeLimit) {
  expectRefused("/stall/2400", "imed out", 1s);
}

TEST_F(OuiImport, ReadsNoMoreThanTwentyMebibytes) {
  auto a = agentFor("/files/big");
  Status st = a->downloadVendors();
  ASSERT_TRUE(st.ok()) << st.error().text;
  auto t = tableOf(*a);
  EXPECT_EQ(t.vendors.size(), 1202u + kBlockEntries);
  EXPECT_EQ(t.vendors["ABCDEF"], "Cut");
  EXPECT_EQ(t.vendors.count("FEDCBA"), 0u);
}

// Two imports at once, each given a different file, while scans keep looking makers up: each import
// swaps in a whole table, the last one to finish wins, and no reader ever sees a table mixed from both.
TEST_F(OuiImport, ConcurrencyTwoImportsAtOnce) {
  registry_->putRegistry("a", registryWith(registryCsv(1100, 0x200000)));
  registry_->putRegistry("b", registryWith(registryCsv(1300, 0x300000)));
  auto a = agentFor("/either/a/b");
  auto whole = [](const VendorMap& v) {
    bool fromA = v.count("200000") != 0, fromB = v.count("300000") != 0;
    return (v.size() == 1 && v.count("FFFFFF")) || (v.size() == 1100 + kBlockEntries && fromA && !fromB) ||
           (v.size() == 1300 + kBlockEntries && fromB && !fromA);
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
