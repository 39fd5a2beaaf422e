// Figures for the OUI registry import: the parse alone (MB/s), Python's csv module on the same file,
// and whole imports from a local HTTPS server serving the IEEE's lists (wall time, peak RSS, the
// table's memory, then the maker lookups of a scan of a /24 on the table imported), each import in a
// child process of its own so that its memory is its own.
//
// Usage: oui_import_bench IEEE_DATA_DIR PYTHON_CSV_SCRIPT
// IEEE_DATA_DIR holds oui.csv, mam.csv, oui36.csv and iab.csv (Debian's ieee-data package).
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "agent/agent.h"
#include "support/https_registry.h"
#include "support/temp_dir.h"
#include "vendors/csv_reader.h"
#include "vendors/oui_table_builder.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

std::string readAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The parse alone, fed in pieces as the download hands them over; the best of several rounds. The
// table's destruction is left out: an import drops the old table, not the one it parsed.
double parseSeconds(const std::string& csv, size_t& entries) {
  double best = 1e9;
  for (int round = 0; round < 100; ++round) {
    auto t = Clock::now();
    qf::vendors::OuiTableBuilder b;
    for (size_t at = 0; at < csv.size(); at += 65536) b.feed(std::string_view(csv).substr(at, 65536));
    auto table = b.finish();
    best = std::min(best, secondsSince(t));
    entries = table ? table->size() : 0;
  }
  return best;
}

// The CSV reader alone, the same work as Python's bare csv.reader: every field of every record handed
// over (and its bytes touched, so nothing can be skipped), no table built.
double readerSeconds(const std::string& csv, size_t& records) {
  struct Counter : qf::csv::Sink {
    size_t records = 0, bytes = 0;
    void field(size_t, std::string_view text) override { bytes += text.size(); }
    bool record(size_t) override {
      ++records;
      return true;
    }
    bool malformed(std::string_view) override { return true; }
  };
  double best = 1e9;
  for (int round = 0; round < 100; ++round) {
    auto t = Clock::now();
    Counter c;
    qf::csv::Reader reader(c);
    for (size_t at = 0; at < csv.size(); at += 65536) reader.feed(std::string_view(csv).substr(at, 65536));
    reader.finish();
    best = std::min(best, secondsSince(t));
    records = c.records;
  }
  return best;
}

// This process's peak (VmHWM) or current (VmRSS) resident memory in kB, from the kernel's account.
long rssKiB(const char* field = "VmHWM:") {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
  return 0;
}
long peakRssKiB() {
  return rssKiB();
}

std::vector<std::string> readLines(const std::string& path) {
  std::ifstream f(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(f, line);) lines.push_back(line);
  return lines;
}

struct LookupFigures {
  double scanNs = 1e18;  // the best of the rounds, for the whole list of MACs
  std::size_t named = 0, ieeeParent = 0;
};

// The maker lookups of one scan, as its probes make them: one vendorForMAC per device.
LookupFigures scanLookups(qf::Agent& agent, const std::vector<std::string>& macs) {
  LookupFigures f;
  std::size_t sink = 0;
  for (int round = 0; round < 2000; ++round) {
    auto t = Clock::now();
    for (const auto& mac : macs) sink += agent.vendors().vendorForMAC(mac).size();
    f.scanNs = std::min(f.scanNs, secondsSince(t) * 1e9);
  }
  for (const auto& mac : macs) {
    std::string name = agent.vendors().vendorForMAC(mac);
    f.named += !name.empty();
    f.ieeeParent += name == "IEEE Registration Authority";
  }
  if (sink == 42) std::printf(" ");  // keeps the lookups from being optimised away
  return f;
}

// Child mode: one import into a scratch folder; prints its wall time in seconds, the table's size,
// the peak RSS, the resident memory the import left (the table), then the lookups of a scan of the
// MACs in MACS_FILE (best time in ns, how many got a maker, how many got the IEEE's own name), then
// the error if it failed.
int importOnce(const std::string& url, const std::string& caFile, const std::string& macsFile) {
  qf::test::TempDir dir;
  qf::AgentOptions o;
  o.dataDir = dir.path();
  o.ouiRegistryBase = url;
  o.ouiCaFile = caFile;
  auto agent = qf::newAgent(o);
  if (!agent) return 1;
  if (url.empty()) return std::printf("0 0 %ld\n", peakRssKiB()), 0;  // the agent alone, for its baseline
  std::vector<std::string> macs = readLines(macsFile);
  long before = rssKiB("VmRSS:");
  auto t = Clock::now();
  qf::Status st = (*agent)->downloadVendors();
  double s = secondsSince(t);
  long held = rssKiB("VmRSS:") - before;
  LookupFigures lookups = scanLookups(**agent, macs);
  std::printf("%.6f %zu %ld %ld %.0f %zu %zu%s%s\n", s, (*agent)->vendors().snapshot()->rows.size(),
              peakRssKiB(), held, lookups.scanNs, lookups.named, lookups.ieeeParent,
              st.ok() ? "" : " error: ", st.ok() ? "" : st.error().text.c_str());
  return st.ok() ? 0 : 1;
}

struct ChildRun {
  std::string out;
  double seconds = 0;
  std::size_t entries = 0;
  long maxRssKiB = 0;
  long heldKiB = 0;
  double scanNs = 0;
  std::size_t named = 0, ieeeParent = 0;
  bool ok = false;  // the figures came, whether the import succeeded or not
  bool imported = false;
};

ChildRun runChild(const std::vector<std::string>& args) {
  int out[2];
  if (pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  ChildRun run;
  char buf[256];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) run.out.append(buf, n);
  close(out[0]);
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  run.ok = std::sscanf(run.out.c_str(), "%lf %zu %ld %ld %lf %zu %zu", &run.seconds, &run.entries,
                       &run.maxRssKiB, &run.heldKiB, &run.scanNs, &run.named, &run.ieeeParent) >= 3;
  run.imported = run.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

struct ImportFigures {
  double medianSeconds = 0;
  long maxRssKiB = 0;
  ChildRun last;  // table size, its memory and the lookups
  std::string error;
};

ImportFigures importFigures(const std::string& self, const std::string& url, const std::string& ca,
                            const std::string& macsFile, int rounds) {
  ImportFigures f;
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    ChildRun run = runChild({self, "--import", url, ca, macsFile});
    if (!run.imported) {
      f.error = run.out;
      return f;
    }
    times.push_back(run.seconds);
    f.maxRssKiB = std::max(f.maxRssKiB, run.maxRssKiB);
    f.last = run;
  }
  std::sort(times.begin(), times.end());
  f.medianSeconds = times[times.size() / 2];
  return f;
}

// The assignments of a registry list (its second column; the IEEE's lists never quote it).
std::vector<std::string> assignments(const std::string& csv) {
  std::vector<std::string> keys;
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    auto a = line.find(','), b = line.find(',', a + 1);
    if (a != std::string::npos && b != std::string::npos) keys.push_back(line.substr(a + 1, b - a - 1));
  }
  return keys;
}

// The MACs of a busy /24: 254 devices, most under an MA-L prefix, some under the finer blocks of each
// list, a few of no registered maker; each key spread evenly over its list and filled up to 12 digits.
std::vector<std::string> scanMacs(const std::vector<std::string>* lists[4]) {
  const std::size_t counts[4] = {170, 30, 25, 19};
  std::vector<std::string> macs;
  for (int l = 0; l < 4; ++l) {
    const auto& keys = *lists[l];
    for (std::size_t i = 0; i < counts[l]; ++i) macs.push_back(keys[i * keys.size() / counts[l]]);
  }
  for (int i = 0; i < 10; ++i) macs.push_back("FFFFF" + std::to_string(i));
  for (auto& mac : macs) {
    mac = (mac + "A1B2C3D4E5F6").substr(0, 12);
    for (int at = 10; at > 0; at -= 2) mac.insert(at, ":");
  }
  return macs;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--import") return importOnce(argv[2], argv[3], argv[4]);
  if (argc == 4 && std::string(argv[1]) == "--import") return importOnce(argv[2], argv[3], "");
  if (argc != 3) {
    std::cerr << "usage: oui_import_bench IEEE_DATA_DIR PYTHON_CSV_SCRIPT\n";
    return 2;
  }
  const std::string dataDir = argv[1], python = argv[2], self = "/proc/self/exe";
  const std::string csvPath = dataDir + "/oui.csv";
  std::string csv = readAll(csvPath);
  if (csv.empty()) return std::cerr << "cannot read " << csvPath << "\n", 1;
  double mb = csv.size() / 1e6;

  size_t entries = 0;
  double parse = parseSeconds(csv, entries);
  std::printf("file: %s, %.2f MB, %zu entries\n", csvPath.c_str(), mb, entries);
  std::printf("parse alone (reader + table), best of 100: %.2f ms, %.0f MB/s\n", parse * 1e3, mb / parse);
  size_t records = 0;
  double reader = readerSeconds(csv, records);
  std::printf("csv reader alone (%zu records, no table), best of 100: %.2f ms, %.0f MB/s\n", records,
              reader * 1e3, mb / reader);

  std::string cmd = "python3 " + python + " " + csvPath + " 5";
  std::FILE* p = popen(cmd.c_str(), "r");
  double pyRead = 0, pyBuild = 0;
  if (!p || std::fscanf(p, "%lf %lf", &pyRead, &pyBuild) != 2) std::printf("python3 csv: no figures\n");
  if (p) pclose(p);
  if (pyRead > 0) {
    std::printf(
        "python csv.reader alone, best of 5: %.2f ms, %.0f MB/s (agent csv reader is %.1fx faster; "
        "agent parse with its table %.1fx)\n",
        pyRead * 1e3, mb / pyRead, pyRead / reader, pyRead / parse);
    std::printf("python csv.reader + same table, best of 5: %.2f ms (agent parse is %.1fx faster)\n",
                pyBuild * 1e3, pyBuild / parse);
  }

  // The same registry six times over (same prefixes, six times the bytes, under the 20 MiB cap).
  std::string header = csv.substr(0, csv.find('\n') + 1), rows = csv.substr(header.size());
  std::string six = header;
  for (int i = 0; i < 6; ++i) six += rows;

  // Registries whose only entries are in the MA-L list given (the finer lists are there, empty), to
  // time the reading of that one list.
  qf::test::HttpsRegistry registry;
  const std::string finerHeader = "Registry,Assignment,Organization Name,Organization Address\n";
  auto putPrefixesAlone = [&](const std::string& set, const std::string& oui) {
    registry.putRegistry(set, {oui, finerHeader, finerHeader, finerHeader});
  };
  putPrefixesAlone("oui.csv", csv);
  putPrefixesAlone("oui6.csv", six);
  // The IEEE's four lists, each under its path on the registry.
  struct List {
    const char* file;
    const char* path;
    std::string body;
    std::vector<std::string> keys;
  } lists[] = {{"oui.csv", "/oui/oui.csv", {}, {}},
               {"mam.csv", "/oui28/mam.csv", {}, {}},
               {"oui36.csv", "/oui36/oui36.csv", {}, {}},
               {"iab.csv", "/iab/iab.csv", {}, {}}};
  double listsMb = 0;
  for (auto& list : lists) {
    list.body = readAll(dataDir + "/" + list.file);
    if (list.body.empty()) return std::cerr << "cannot read " << dataDir << "/" << list.file << "\n", 1;
    list.keys = assignments(list.body);
    listsMb += list.body.size() / 1e6;
    registry.putFile(std::string("ieee") + list.path, list.body);
  }
  const std::vector<std::string>* keyLists[4] = {&lists[0].keys, &lists[1].keys, &lists[2].keys,
                                                 &lists[3].keys};
  qf::test::TempDir work;
  const std::string macsFile = work.path() + "/macs.txt";
  {
    std::ofstream out(macsFile);
    for (const auto& mac : scanMacs(keyLists)) out << mac << "\n";
  }
  ChildRun idle = runChild({self, "--import", "", ""});
  std::printf("agent process without import: peak RSS %.1f MiB\n", idle.maxRssKiB / 1024.0);
  struct {
    const char* name;
    const std::string& body;
  } files[] = {{"oui.csv", csv}, {"oui6.csv", six}};
  for (const auto& file : files) {
    ImportFigures f =
        importFigures(self, registry.url("/files/") + file.name, registry.caFile(), macsFile, 7);
    if (!f.error.empty()) {
      std::printf("import of %s failed: %s\n", file.name, f.error.c_str());
      return 1;
    }
    double fileMb = file.body.size() / 1e6;
    std::printf(
        "HTTPS import of %s and three empty finer lists (%.2f MB), median of 7: %.1f ms wall, %.0f MB/s, "
        "peak RSS %.1f MiB\n",
        file.name, fileMb, f.medianSeconds * 1e3, fileMb / f.medianSeconds, f.maxRssKiB / 1024.0);
  }

  // The registry as the agent imports it, and the lookups of a scan on the table it gives.
  {
    ImportFigures f = importFigures(self, registry.url("/files/ieee"), registry.caFile(), macsFile, 7);
    if (!f.error.empty()) {
      std::printf("import of the IEEE lists failed: %s\n", f.error.c_str());
      return 1;
    }
    const ChildRun& r = f.last;
    std::printf(
        "HTTPS import of the registry (oui.csv, mam.csv, oui36.csv, iab.csv served: %.2f MB), median of 7: "
        "%.1f ms wall, %zu entries, peak RSS %.1f MiB, %.1f MiB more resident after it (the table, the TLS "
        "library)\n",
        listsMb, f.medianSeconds * 1e3, r.entries, f.maxRssKiB / 1024.0, r.heldKiB / 1024.0);
    std::printf(
        "lookups of a /24 scan (254 MACs: 170 MA-L, 30 MA-M, 25 MA-S, 19 IAB, 10 unregistered), best of "
        "2000: %.1f us (%.0f ns a lookup); %zu named, %zu as \"IEEE Registration Authority\"\n",
        r.scanNs / 1e3, r.scanNs / 254, r.named, r.ieeeParent);
  }

  // A hostile body: the whole 20 MiB cap as one record of empty fields. The import fails (no header names
  // the columns); what counts is the memory it took meanwhile, which the longest record should bound,
  // not the number of fields.
  putPrefixesAlone("commas.csv", std::string(20 << 20, ','));
  ChildRun commas = runChild({self, "--import", registry.url("/files/commas.csv"), registry.caFile()});
  if (!commas.ok) {
    std::printf("import of one record of commas gave no figures: %s\n", commas.out.c_str());
    return 1;
  }
  std::printf(
      "HTTPS import of one 20 MiB record of commas: %.1f ms wall, peak RSS %.1f MiB (%.1f MiB above "
      "the agent alone)\n",
      commas.seconds * 1e3, commas.maxRssKiB / 1024.0, (commas.maxRssKiB - idle.maxRssKiB) / 1024.0);
  return 0;
}
