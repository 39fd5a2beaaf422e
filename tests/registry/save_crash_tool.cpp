// Child and checker of the kill-during-save test: "grow DIR" saves an ever larger registry until it is
// killed; "check DIR" exits 0 and prints the number of records when devices.json holds one whole
// snapshot in its exact form.
#include <cstdio>
#include <iostream>
#include <string>

#include "agent/agent.h"
#include "platform/files.h"
#include "registry/devices_file.h"

namespace {

using namespace qf;

constexpr int kSeedRecords = 3000;  // large enough that a write takes a while

std::string macOf(int n) {
  char buf[18];
  std::snprintf(buf, sizeof buf, "02:00:00:%02X:%02X:%02X", (n >> 16) & 0xFF, (n >> 8) & 0xFF, n & 0xFF);
  return buf;
}

void see(Agent& agent, int n) {
  Device d;
  d.MAC = macOf(n);
  d.IP = "10." + std::to_string((n >> 16) & 0xFF) + "." + std::to_string((n >> 8) & 0xFF) + "." +
         std::to_string(n & 0xFF);
  agent.devices().applyPersistence(d);
}

int grow(const std::string& dir) {
  auto made = newAgent(AgentOptions{.dataDir = dir});
  if (!made) return 2;
  Agent& agent = **made;
  int n = int(agent.devices().copyDevices().size());
  for (; n < kSeedRecords; ++n) see(agent, n);
  std::cout << "ready" << std::endl;
  for (;; ++n) {
    see(agent, n);
    agent.devices().saveDevices();
  }
}

int check(const std::string& dir) {
  if (platform::fileExists(platform::joinPath(dir, kDevicesCorruptFile))) {
    std::cerr << "devices.json was found damaged at some start\n";
    return 1;
  }
  std::string path = platform::joinPath(dir, kDevicesFile);
  if (!platform::fileExists(path)) {
    std::cout << 0 << std::endl;
    return 0;
  }
  auto text = platform::readFile(path);
  if (!text) return 1;
  auto devices = decodeDevices(*text);
  if (!devices) {
    std::cerr << "devices.json does not decode (" << text->size() << " bytes)\n";
    return 1;
  }
  if (encodeDevices(*devices) != *text) {
    std::cerr << "devices.json is not in its exact form\n";
    return 1;
  }
  int n = int(devices->size());
  for (int i = 0; i < n; ++i) {
    auto it = devices->find("mac:" + macOf(i));
    if (it == devices->end() || it->second.MAC != macOf(i) || it->second.SeenCount != 1 ||
        it->second.LastSeen.empty()) {
      std::cerr << "record " << i << " of " << n << " is missing or incomplete\n";
      return 1;
    }
  }
  std::cout << n << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: save_crash_tool grow|check DIR\n";
    return 2;
  }
  std::string mode = argv[1];
  if (mode == "grow") return grow(argv[2]);
  if (mode == "check") return check(argv[2]);
  return 2;
}
