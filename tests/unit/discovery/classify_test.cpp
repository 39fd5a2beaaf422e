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
      // Every other keyword, each alone in its device, so that a misspelt one shows.
      {"freebox", device("", "Freebox SAS", ""), "Routeur / box", 88},
      {"bbox", device("bbox.lan", "", ""), "Routeur / box", 88},
      {"sfrbox", device("SFRBox-4A2F", "", ""), "Routeur / box", 88},
      {"router", device("router.asus.com", "", ""), "Routeur / box", 88},
      {"gateway", device("_gateway", "", ""), "Routeur / box", 88},
      {"qnap", device("", "QNAP Systems, Inc.", ""), "NAS / stockage", 90},
      {"printer",
       device("", "", "Linux/3.10 UPnP/1.0 Kyocera Printer/2.0 http://192.168.1.40:80/printer.xml"),
       "Imprimante", 88},
      {"imprim", device("imprimante-bureau", "", ""), "Imprimante", 88},
      {"brother", device("", "Brother Industries, Ltd.", ""), "Imprimante", 88},
      {"epson", device("", "Seiko Epson Corporation", ""), "Imprimante", 88},
      {"canon", device("", "Canon Inc.", ""), "Imprimante", 88},
      {"camera", device("camera-garage", "", ""), "Caméra", 86},
      {"hikvision", device("", "Hangzhou Hikvision Digital Technology Co.,Ltd.", ""), "Caméra", 86},
      {"dahua", device("", "Zhejiang Dahua Technology Co., Ltd.", ""), "Caméra", 86},
      {"reolink", device("Reolink-Doorbell", "", ""), "Caméra", 86},
      {"google cast", device("", "", "Linux/4.9 UPnP/1.0 Google Cast Receiver/1.56"), "TV / multimédia", 84},
      {"roku", device("", "", "Roku/9.4.0 UPnP/1.0 Roku/9.4.0 http://192.168.1.33:8060/"), "TV / multimédia",
       84},
      {"smarttv", device("Philips-SmartTV", "", ""), "TV / multimédia", 84},
      {"lg tv", device("", "", "Linux/4.4 UPnP/1.0 LG TV/1.0"), "TV / multimédia", 84},
      {"cast:8008", device("", "Google, Inc.", "", {"Cast:8008"}), "TV / multimédia", 84},
      {"playstation", device("PlayStation-5", "Sony Interactive Entertainment Inc.", ""), "Console de jeux",
       86},
      {"xbox", device("XboxOne", "Microsoft Corporation", ""), "Console de jeux", 86},
      // "phone" inside it decides as well: a misspelt "iphone" cannot show.
      {"iphone", device("iPhone-de-Julie", "Apple, Inc.", ""), "Téléphone / tablette", 72},
      {"ipad", device("iPad-de-Julie", "Apple, Inc.", ""), "Téléphone / tablette", 72},
      {"phone", device("Telephone-de-Lea", "", ""), "Téléphone / tablette", 72},
      {"pixel", device("Pixel-7", "", ""), "Téléphone / tablette", 72},
      {"macbook", device("MacBook-Pro-de-Paul", "Apple, Inc.", ""), "Ordinateur", 70},
      {"imac", device("iMac-de-Paul", "Apple, Inc.", ""), "Ordinateur", 70},
      {"windows",
       device("", "",
              "Microsoft-Windows/10.0 UPnP/1.0 UPnP-Device-Host/1.0 http://192.168.1.23:2869/upnphost/"),
       "Ordinateur", 70},
      {"laptop", device("LAPTOP-4F2K9Q1", "", ""), "Ordinateur", 70},
      {"thinkpad", device("thinkpad-x1", "Lenovo", ""), "Ordinateur", 70},
      {"espressif", device("", "Espressif Inc.", ""), "Objet connecté / IoT", 82},
      {"tuya", device("", "Tuya Smart Inc.", ""), "Objet connecté / IoT", 82},
      {"shelly", device("shellyplus1pm-a8032ab12345", "", ""), "Objet connecté / IoT", 82},
      {"iot", device("iot-thermostat", "", ""), "Objet connecté / IoT", 82},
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
