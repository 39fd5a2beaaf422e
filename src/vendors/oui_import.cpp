#include "vendors/oui_import.h"

#include "platform/https.h"
#include "vendors/oui_table_builder.h"

namespace qf::vendors {

namespace {

constexpr std::size_t kBodyCap = 20 * 1024 * 1024;  // counted after transfer decoding
constexpr std::size_t kMinEntries = 1000;

}  // namespace

Result<VendorMap> importVendorTable(const ImportSource& from) {
  platform::HttpsGetOptions get{
      .timeLimit = from.timeLimit, .userAgent = from.userAgent, .caFile = from.caFile};
  OuiTableBuilder builder;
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
  if (auto st = platform::httpsGet(from.url, get, handlers); !st.ok()) return st.error();
  if (status != 200) return Error{"HTTP " + std::to_string(status)};
  auto table = builder.finish();
  if (!table) return table.error();
  if (table->size() < kMinEntries) return Error{"base fabricants incomplete"};
  return std::move(*table);
}

}  // namespace qf::vendors
