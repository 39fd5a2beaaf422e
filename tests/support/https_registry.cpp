#include "support/https_registry.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace qf::test {

namespace {

std::string scriptPath() {
  return (std::filesystem::path(__FILE__).parent_path() / "registry_server.py").string();
}

// Reads one line from fd, waiting at most the given time in all.
std::string readLine(int fd, int timeoutMs) {
  std::string line;
  char c;
  while (true) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) throw std::runtime_error("registry server: no port announced");
    if (read(fd, &c, 1) != 1) throw std::runtime_error("registry server ended before it was ready");
    if (c == '\n') return line;
    line += c;
  }
}

}  // namespace

HttpsRegistry::HttpsRegistry() {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
  std::string script = scriptPath();
  std::string python = "python3";
  char* argv[] = {python.data(), script.data(), const_cast<char*>(work_.path().c_str()), nullptr};
  int rc = posix_spawnp(&pid_, "python3", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  stdinFd_ = in[1];
  if (rc != 0) {
    close(out[0]);
    pid_ = -1;
    throw std::runtime_error("cannot start python3");
  }
  try {
    port_ = static_cast<unsigned short>(std::stoi(readLine(out[0], 30000)));
  } catch (...) {
    close(out[0]);
    throw;
  }
  close(out[0]);
}

HttpsRegistry::~HttpsRegistry() {
  if (stdinFd_ >= 0) close(stdinFd_);
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

std::string HttpsRegistry::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

std::string HttpsRegistry::caFile() const {
  return work_.path() + "/ca.pem";
}

void HttpsRegistry::putFile(const std::string& name, const std::string& content) const {
  std::string path = work_.path() + "/files/" + name;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  {
    std::ofstream f(path + ".part", std::ios::binary);
    f << content;
  }
  std::filesystem::rename(path + ".part", path);  // never served half-written
}

void HttpsRegistry::removeFile(const std::string& name) const {
  std::filesystem::remove(work_.path() + "/files/" + name);
}

void HttpsRegistry::putRegistry(const std::string& set, const RegistryLists& lists) const {
  putFile(set + "/oui/oui.csv", lists.oui);
  putFile(set + "/oui28/mam.csv", lists.mam);
  putFile(set + "/oui36/oui36.csv", lists.oui36);
  putFile(set + "/iab/iab.csv", lists.iab);
}

std::string blockCsv(const std::string& rows) {
  return "Registry,Assignment,Organization Name,Organization Address\r\n" + rows;
}

RegistryLists registryWith(std::string oui) {
  return {
      std::move(oui),
      blockCsv("MA-M,208593B,IOG Products LLC,9737 LURLINE AVENUE CHATSWORTH CA US 91311 \r\n"),
      blockCsv("MA-S,70B3D5F2F,TELEPLATFORMS,\"Polbina st., 3/1 Moscow  RU 109388 \"\r\n"),
      blockCsv("IAB,0050C27D5,DEUTA-WERKE GmbH,Paffrather Strasse 140 Bergisch-Gladbach NRW DE 51465 \r\n")};
}

std::string registryCsv(int entries, int firstKey) {
  std::string csv = "Registry,Assignment,Organization Name,Organization Address\r\n";
  char key[16];
  for (int i = firstKey; i < firstKey + entries; ++i) {
    std::snprintf(key, sizeof key, "%06X", i);
    csv += "MA-L," + std::string(key) + ",Org " + key + ",1 Road Town FR 75000 \r\n";
  }
  return csv;
}

}  // namespace qf::test
