// Rebuilds the vendor table from the IEEE registry: download, parse as it arrives, and only a
// complete table of at least 1000 entries replaces the old one.
#include <mutex>
#include <type_traits>

#include "agent/agent.h"
#include "agent/constants.h"
#include "platform/https.h"
#include "platform/memory.h"
#include "vendors/oui_table_builder.h"

namespace qf {

namespace {

constexpr std::size_t kBodyCap = 20 * 1024 * 1024;  // counted after transfer decoding
constexpr std::size_t kMinEntries = 1000;

static_assert(std::is_same_v<vendors::Table, VendorMap>);

// The registry's front end refuses generic HTTP tools, so the agent names itself.
std::string userAgent() {
  return "QuillfenNetworkAgent/" + std::string(kVersion);
}

}  // namespace

Status Agent::downloadVendors() {
  const AgentOptions& o = options();
  std::string url = o.ouiRegistryUrl.empty() ? std::string(kOuiRegistryUrl) : o.ouiRegistryUrl;
  platform::HttpsGetOptions get{
      .timeLimit = o.ouiDownloadLimit, .userAgent = userAgent(), .caFile = o.ouiCaFile};

  vendors::OuiTableBuilder builder;
  int status = 0;
  std::size_t left = kBodyCap;
  platform::HttpsHandlers handlers{
      .onStatus =
          [&](int code) {
            status = code;
            return code == 200;
          },
      .onBody =
          [&](std::string_view bytes) {
            bytes = bytes.substr(0, left);  // past the cap the body counts as ended
            left -= bytes.size();
            return builder.feed(bytes) && left > 0;
          },
  };
  if (auto st = platform::httpsGet(url, get, handlers)) return st;
  if (status != 200) return Error{"HTTP " + std::to_string(status)};

  auto table = builder.finish();
  if (!table) return table.error();
  if (table->size() < kMinEntries) return Error{"base fabricants incomplete"};
  WallTime importedAt = WallTime::now();
  {
    std::unique_lock lock(mu);
    vendors.swap(*table);
    vendorDate = importedAt;
  }
  table->clear();  // the old table, dropped outside the lock
  auto saved = saveVendors();
  platform::releaseFreeMemory();
  return saved;
}

}  // namespace qf
