#pragma once
// An agent on a scratch data folder, and shortcuts to its registry and devices.json.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "agent/agent.h"
#include "platform/files.h"
#include "registry/devices_file.h"
#include "support/agent_in.h"
#include "support/temp_dir.h"

namespace qf::test {

inline void writeText(const std::string& path, const std::string& text) {
  if (auto st = platform::writeFileAtomic(path, text); !st.ok()) throw std::runtime_error(st.error().text);
}

inline std::string readText(const std::string& path) {
  auto text = platform::readFile(path);
  return text ? *text : std::string("<unreadable>");
}

class RegistryTest : public ::testing::Test {
 protected:
  std::string path(std::string_view name) const { return platform::joinPath(dir.path(), name); }
  std::string devicesFile() const { return path(kDevicesFile); }
  std::unique_ptr<Agent> reload() const { return agentIn(dir.path()); }
  PersistedDevice record(const std::string& key) {
    DeviceMap devices = agent->devices().copyDevices();
    auto it = devices.find(key);
    if (it == devices.end()) ADD_FAILURE() << "no record under " << key;
    return it == devices.end() ? PersistedDevice{} : it->second;
  }
  Device seen(std::string mac, std::string ip) {
    Device d;
    d.MAC = std::move(mac);
    d.IP = std::move(ip);
    agent->devices().applyPersistence(d);
    return d;
  }

  TempDir dir;
  std::unique_ptr<Agent> agent = agentIn(dir.path());
};

}  // namespace qf::test
