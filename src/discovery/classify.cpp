#include "discovery/classify.h"

#include "text/unicode.h"

namespace qf {

const std::vector<TypeRule>& typeRules() {
  static const std::vector<TypeRule> rules = {
      {{"livebox", "freebox", "bbox", "sfrbox", "router", "gateway"}, "Routeur / box", 88},
      {{"synology", "qnap", "nas"}, "NAS / stockage", 90},
      {{"printer", "imprim", "brother", "epson", "canon", "9100"}, "Imprimante", 88},
      {{"camera", "caméra", "hikvision", "dahua", "reolink", "rtsp:554"}, "Caméra", 86},
      {{"chromecast", "google cast", "roku", "smarttv", "samsung tv", "lg tv", "cast:8008", "cast:8009"},
       "TV / multimédia",
       84},
      {{"playstation", "xbox", "nintendo"}, "Console de jeux", 86},
      {{"iphone", "ipad", "android", "phone", "pixel"}, "Téléphone / tablette", 72},
      {{"macbook", "imac", "windows", "desktop", "laptop", "thinkpad"}, "Ordinateur", 70},
      {{"espressif", "tuya", "shelly", "mqtt:1883", "iot"}, "Objet connecté / IoT", 82},
  };
  return rules;
}

namespace {

// Every part keeps its blank even when empty, so a keyword with a blank may span two parts.
std::string searchText(const Device& d) {
  std::string services;
  for (size_t i = 0; i < d.Services.size(); ++i) {
    if (i > 0) services += ' ';
    services += d.Services[i];
  }
  return text::toLower(d.Hostname + ' ' + d.Vendor + ' ' + d.SSDP + ' ' + services);
}

}  // namespace

TypeGuess inferType(const Device& d) {
  const std::string haystack = searchText(d);
  for (const auto& rule : typeRules())
    for (auto keyword : rule.keywords)
      if (haystack.find(keyword) != std::string::npos) return {std::string(rule.type), rule.confidence};
  if (!d.Services.empty()) return {"Équipement réseau", 50};
  return {"Appareil", 35};
}

}  // namespace qf
