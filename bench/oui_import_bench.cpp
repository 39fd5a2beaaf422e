// Figures for the OUI registry import: the parse alone (MB/s), Python's csv module on the same file,
// and whole imports from a local HTTPS server (wall time, peak RSS), each import in a child process
// of its own so that its peak memory is its own.
//
// Usage: oui_import_bench OUI_CSV PYTHON_CSV_SCRIPT
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

// This process's peak resident memory (kB), from the kernel's own account of it.
long peakRssKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// Child mode: one import into a scratch folder; prints its wall time in seconds, the table's size and
// the peak RSS, then the error if it failed.
int importOnce(const std::string& url, const std::string& caFile) {
  qf::test::TempDir dir;
  qf::AgentOptions o;
  o.dataDir = dir.path();
  o.ouiRegistryUrl = url;
  o.ouiCaFile = caFile;
  auto agent = qf::newAgent(o);
  if (!agent) return 1;
  if (url.empty()) return std::printf("0 0 %ld\n", peakRssKiB()), 0;  // the agent alone, for its baseline
  auto t = Clock::now();
  qf::Status st = (*agent)->downloadVendors();
  double s = secondsSince(t);
  std::printf("%.6f %zu %ld%s%s\n", s, (*agent)->vendorSummary().entries, peakRssKiB(),
              st.ok() ? "" : " error: ", st.ok() ? "" : st.error().text.c_str());
  return st.ok() ? 0 : 1;
}

struct ChildRun {
  std::string out;
  double seconds = 0;
  long maxRssKiB = 0;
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
  size_t entries = 0;
  run.ok = std::sscanf(run.out.c_str(), "%lf %zu %ld", &run.seconds, &entries, &run.maxRssKiB) == 3;
  run.imported = run.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

struct ImportFigures {
  double medianSeconds = 0;
  long maxRssKiB = 0;
  std::string error;
};

ImportFigures importFigures(const std::string& self, const std::string& url, const std::string& ca,
                            int rounds) {
  ImportFigures f;
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    ChildRun run = runChild({self, "--import", url, ca});
    if (!run.imported) {
      f.error = run.out;
      return f;
    }
    times.push_back(run.seconds);
    f.maxRssKiB = std::max(f.maxRssKiB, run.maxRssKiB);
  }
  std::sort(times.begin(), times.end());
  f.medianSeconds = times[times.size() / 2];
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--import") return importOnce(argv[2], argv[3]);
  if (argc != 3) {
    std::cerr << "usage: oui_import_bench OUI_CSV PYTHON_CSV_SCRIPT\n";
    return 2;
  }
  const std::string csvPath = argv[1], python = argv[2], self = "/proc/self/exe";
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

  qf::test::HttpsRegistry registry;
  registry.putFile("oui.csv", csv);
  registry.putFile("oui6.csv", six);
  ChildRun idle = runChild({self, "--import", "", ""});
  std::printf("agent process without import: peak RSS %.1f MiB\n", idle.maxRssKiB / 1024.0);
  struct {
    const char* name;
    const std::string& body;
  } files[] = {{"oui.csv", csv}, {"oui6.csv", six}};
  for (const auto& file : files) {
    ImportFigures f = importFigures(self, registry.url("/files/") + file.name, registry.caFile(), 7);
    if (!f.error.empty()) {
      std::printf("import of %s failed: %s\n", file.name, f.error.c_str());
      return 1;
    }
    double fileMb = file.body.size() / 1e6;
    std::printf("HTTPS import of %s (%.2f MB), median of 7: %.1f ms wall, %.0f MB/s, peak RSS %.1f MiB\n",
                file.name, fileMb, f.medianSeconds * 1e3, fileMb / f.medianSeconds, f.maxRssKiB / 1024.0);
  }

  // A hostile body: the whole 20 MiB cap as one record of empty fields. The import fails (no header names
  // the columns); what counts is the memory it took meanwhile, which the longest record should bound,
  // not the number of fields.
  registry.putFile("commas.csv", std::string(20 << 20, ','));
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
