#pragma once
// A local HTTPS stand-in for the OUI registry (registry_server.py beside this file), with its own
// throw-away certificate authority, on an ephemeral port of 127.0.0.1. Its paths are listed in the
// script.
#include <sys/types.h>
#include <string>

#include "support/temp_dir.h"

namespace qf::test {

// The lists of a registry: the whole prefixes (MA-L) and the finer blocks (MA-M, MA-S, IAB).
struct RegistryLists {
  std::string oui, mam, oui36, iab;
};

class HttpsRegistry {
 public:
  HttpsRegistry();  // throws when the server cannot be started
  ~HttpsRegistry();
  HttpsRegistry(const HttpsRegistry&) = delete;
  HttpsRegistry& operator=(const HttpsRegistry&) = delete;

  std::string url(const std::string& path) const;  // path starts with "/"
  std::string caFile() const;                      // the PEM file to trust
  // Served under /files/NAME; NAME may name folders, which are made.
  void putFile(const std::string& name, const std::string& content) const;
  void removeFile(const std::string& name) const;
  // The registry's four lists at their paths in the folder SET: url("/files/SET") is the registry's
  // address for an agent.
  void putRegistry(const std::string& set, const RegistryLists& lists) const;

 private:
  TempDir work_;
  pid_t pid_ = -1;
  int stdinFd_ = -1;
  unsigned short port_ = 0;
};

// A registry file: the real header, then one row per key with the name "Org <key>".
std::string registryCsv(int entries, int firstKey = 0);

// A small registry around the given MA-L list: one real block of each finer list, inside prefixes
// that the given list need not hold.
RegistryLists registryWith(std::string oui);
inline constexpr int kBlockEntries = 3;
// The finer list of a registry: the real header, then the rows given (registry, assignment, name,
// address lines).
std::string blockCsv(const std::string& rows);

}  // namespace qf::test
