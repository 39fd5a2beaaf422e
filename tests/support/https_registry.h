#pragma once
// A local HTTPS stand-in for the OUI registry (registry_server.py beside this file), with its own
// throw-away certificate authority, on an ephemeral port of 127.0.0.1. Its paths are listed in the
// script.
#include <sys/types.h>
#include <string>

#include "support/temp_dir.h"

namespace qf::test {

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

 private:
  TempDir work_;
  pid_t pid_ = -1;
  int stdinFd_ = -1;
  unsigned short port_ = 0;
};

// A registry file: the real header, then one row per key with the name "Org <key>".
std::string registryCsv(int entries, int firstKey = 0);

}  // namespace qf::test
