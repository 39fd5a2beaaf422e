#include "discovery/classify.h"

#include <gtest/gtest.h>

#include "text/unicode.h"

namespace qf {
namespace {

Device device(std::string host, std::string vendor, std::string ssdp,
              std::vector<std::string> services = {}) {
  Device d;
  d.Hostname = std::move(host);
  d.Vendor = std::move(vendor);
  d.SSDP = std::move(ssdp);
  d.Services = std::move(services);
  return d;
}

TEST(InferType, RuleTable) {
  struct Case {
    const char* what;
    Device d;
    const char* type;
    std::int64_t confidence;
  };
  const Case cases[] = {
      {"nothing known", device("", "", ""), "Appareil", 35},
      {"services without keyword", device("", "", "", {"HTTP:80", "SSH:22"}), "Équipement réseau", 50},
      {"printer port alone", device("", "", "", {"Impression:9100"}), "Imprimante", 88},
      {"nas inside panasonic", device("", "Panasonic Corporation", ""), "NAS / stockage", 90},
      {"android before samsung", device("android-1234", "Samsung Electronics", ""), "Téléphone / tablette",
       72},
      {"rule order beats confidence", device("my-iphone", "", "", {"RTSP:554"}), "Caméra", 86},
      {"maker in capitals", device("", "SYNOLOGY INC.", ""), "NAS / stockage", 90},
      {"ssdp text", device("", "", "Linux/3.1 UPnP/1.0 Chromecast/1.56 http://x/desc.xml"), "TV / multimédia",
       84},
      {"cast port", device("", "", "", {"Cast:8009"}), "TV / multimédia", 84},
      {"mqtt port", device("", "", "", {"HTTP:80", "MQTT:1883"}), "Objet connecté / IoT", 82},
      {"accented capitals", device("CAMÉRA-JARDIN", "", ""), "Caméra", 86},
      {"router first", device("livebox", "", "", {"Impression:9100"}), "Routeur / box", 88},
      {"windows host", device("DESKTOP-AB12", "", ""), "Ordinateur", 70},
      {"console", device("", "Nintendo Co.,Ltd", ""), "Console de jeux", 86},
      // Parts are joined by blanks before the search, so a keyword with a blank can span two.
      {"keyword across parts", device("samsung", "tv", ""), "TV / multimédia", 84},
  };
  for (const auto& c : cases) {
    auto guess = inferType(c.d);
    EXPECT_EQ(guess.type, c.type) << c.what;
    EXPECT_EQ(guess.confidence, c.confidence) << c.what;
  }
}

TEST(InferType, EmptyPartsStillLeaveTheirBlanks) {
  // "lg", an empty maker and "tv" give "lg  tv ": the empty part's blank keeps "lg tv" from forming.
  EXPECT_EQ(inferType(device("lg", "", "tv")).type, "Appareil");
  EXPECT_EQ(inferType(device("", "lg", "tv")).type, "TV / multimédia");
}

TEST(TypeRules, KeywordsAreLowerCase) {
  for (const auto& rule : typeRules())
    for (auto keyword : rule.keywords) EXPECT_EQ(text::toLower(keyword), keyword) << keyword;
}

}  // namespace
}  // namespace qf
