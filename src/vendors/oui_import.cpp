#include "vendors/oui_import.h"

#include "platform/https.h"
#include "vendors/oui_table_builder.h"
#include "vendors/registry_lists.h"

namespace qf::vendors {

namespace {

constexpr std::size_t kBodyCap = 20 * 1024 * 1024;  // counted after transfer decoding
constexpr std::size_t kMinEntries = 1000;

// Adds one list's entries to the table, which is handed back only when the list was read whole.
Result<VendorMap> readList(const ImportSource& from, const RegistryList& list, VendorMap table) {
  platform::HttpsGetOptions get{
      .timeLimit = from.timeLimit, .userAgent = from.userAgent, .caFile = from.caFile};
  OuiTableBuilder builder(list.keyDigits, std::move(table));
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
  if (auto st = platform::httpsGet(from.base + std::string(list.path), get, handlers); !st.ok())
    return st.error();
  if (status != 200) return Error{"HTTP " + std::to_string(status)};
  return builder.finish();
}

}  // namespace

Result<VendorMap> importVendorTable(const ImportSource& from) {
  auto table = readList(from, kPrefixList, {});
  if (!table) return table.error();
  if (table->size() < kMinEntries) return Error{"base fabricants incomplete"};
  for (const auto& list : kBlockLists) {
    table = readList(from, list, std::move(*table));
    if (!table) return table.error();
  }
  return table;
}

}  // namespace qf::vendors
