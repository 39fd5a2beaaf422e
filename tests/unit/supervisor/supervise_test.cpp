#include "supervisor/supervise.h"

#include <gtest/gtest.h>

#include "core/exit_status.h"

#include <deque>
#include <vector>

namespace qf::supervisor {
namespace {

using namespace std::chrono_literals;

TEST(Backoff, DoublesOverShortRunsUpToTheCapAndStartsOverAfterAStableRun) {
  RestartPolicy policy{1000ms, 30000ms, 60000ms};
  Backoff backoff(policy);
  struct Case {
    Millis ranFor;
    Millis delay;
  };
  const Case cases[] = {
      {100ms, 1000ms},   {100ms, 2000ms},  {100ms, 4000ms},    {100ms, 8000ms},
      {100ms, 16000ms},  {100ms, 30000ms}, {59999ms, 30000ms},  // just short of stable: still capped
      {60000ms, 1000ms},                                        // a stable run starts a new series
      {5000ms, 2000ms},
  };
  for (const auto& c : cases)
    EXPECT_EQ(backoff.afterRun(c.ranFor).count(), c.delay.count()) << c.ranFor.count();
}

// Plays a script of runs on a fake clock: each start either fails or runs for a given time and ends
// with a given code; a stop can be asked for during a run or during the n-th back-off wait.
class ScriptedSystem : public Supervised {
 public:
  struct Run {
    bool startFails = false;
    Millis lasts{0};
    std::uint32_t exitCode = 1;
    bool stopDuringRun = false;
    bool portHeldElsewhere = false;  // after this run ends, another account's program holds the port
  };
  std::deque<Run> runs;
  int stopAtWait = -1;  // index of the back-off wait during which a stop is asked for

  int starts = 0, kills = 0;
  bool running = false;
  std::vector<Millis> waits;
  std::vector<std::string> notes;

  Status start() override {
    ++starts;
    if (runs.empty()) ADD_FAILURE() << "started more often than scripted";
    current_ = runs.empty() ? Run{} : runs.front();
    if (!runs.empty()) runs.pop_front();
    if (current_.startFails) return Error{"not found"};
    running = true;
    return ok();
  }
  RunEnd waitForEnd() override {
    EXPECT_TRUE(running);
    clock_ += current_.lasts;
    if (current_.stopDuringRun) return RunEnd{true, 0};
    running = false;
    return RunEnd{false, current_.exitCode};
  }
  void kill() override {
    EXPECT_TRUE(running) << "killed a program that is not running";
    ++kills;
    running = false;
  }
  bool waitForStop(Millis delay) override {
    EXPECT_FALSE(running) << "waiting while the program runs";
    if (int(waits.size()) == stopAtWait) {
      waits.push_back(delay);
      return true;
    }
    waits.push_back(delay);
    clock_ += delay;
    return false;
  }
  bool portHeldByOtherAccount() override {
    EXPECT_FALSE(running) << "asked who holds the port while the program runs";
    return current_.portHeldElsewhere;
  }
  Millis now() override { return clock_; }
  void note(const std::string& line) override { notes.push_back(line); }

 private:
  Run current_;
  Millis clock_{0};
};

const RestartPolicy kPolicy{1000ms, 30000ms, 60000ms};

TEST(Supervise, ACrashLoopBacksOffAndAStopDuringTheWaitStartsNothingMore) {
  ScriptedSystem s;
  for (int i = 0; i < 4; ++i) s.runs.push_back({false, 300ms, 1});
  s.stopAtWait = 3;
  supervise(s, "agent.exe", kPolicy);
  EXPECT_EQ(s.starts, 4);
  EXPECT_EQ(s.kills, 0);
  EXPECT_EQ(s.waits, (std::vector<Millis>{1000ms, 2000ms, 4000ms, 8000ms}));
  ASSERT_EQ(s.notes.size(), 5u);
  EXPECT_EQ(s.notes[0], "agent.exe ended with exit code 1 after 0.3 s; next start in 1.0 s");
  EXPECT_EQ(s.notes[4], "stop asked");
}

TEST(Supervise, AStopWhileTheProgramRunsEndsItAndReturns) {
  ScriptedSystem s;
  s.runs.push_back({false, 5000ms, 0, true});
  supervise(s, "agent.exe", kPolicy);
  EXPECT_EQ(s.starts, 1);
  EXPECT_EQ(s.kills, 1);
  EXPECT_FALSE(s.running);
  EXPECT_TRUE(s.waits.empty());
  EXPECT_EQ(s.notes, (std::vector<std::string>{"stop asked: agent.exe ended"}));
}

TEST(Supervise, AProgramThatCannotStartIsTriedAgainWithTheSameBackoff) {
  ScriptedSystem s;
  s.runs.push_back({true});
  s.runs.push_back({true});
  s.runs.push_back({false, 200000ms, 3, true});
  supervise(s, "agent.exe", kPolicy);
  EXPECT_EQ(s.starts, 3);
  EXPECT_EQ(s.waits, (std::vector<Millis>{1000ms, 2000ms}));
  EXPECT_EQ(s.notes[0], "could not start agent.exe: not found after 0.0 s; next start in 1.0 s");
}

TEST(Supervise, AnAgentThatRanForLongIsBackSoonAfterItEnds) {
  ScriptedSystem s;
  s.runs.push_back({false, 100ms, 1});
  s.runs.push_back({false, 100ms, 1});
  s.runs.push_back({false, 3600000ms, 3221225477u});  // a crash after an hour
  s.runs.push_back({false, 0ms, 0, true});
  supervise(s, "agent.exe", kPolicy);
  EXPECT_EQ(s.waits, (std::vector<Millis>{1000ms, 2000ms, 1000ms}));
  EXPECT_EQ(s.notes[2], "agent.exe ended with exit code 3221225477 after 3600.0 s; next start in 1.0 s");
}

// A second signed-in session: the first user's agent holds the port for the whole PC until that user signs
// out. The log says so once per stretch, and the supervisor tries again only every few minutes.
TEST(Supervise, WhileAnotherAccountHoldsThePortItSaysSoOnceAndWaitsLong) {
  ScriptedSystem s;
  for (int i = 0; i < 3; ++i) s.runs.push_back({false, 200ms, 1, false, true});
  s.runs.push_back({false, 200ms, 1});               // the other user has signed out: the usual back-off
  s.runs.push_back({false, 200ms, 1, false, true});  // and in again
  s.stopAtWait = 4;
  supervise(s, "agent.exe", kPolicy);
  EXPECT_EQ(s.waits, (std::vector<Millis>{300000ms, 300000ms, 300000ms, 8000ms, 300000ms}));
  const std::string held =
      "the port of agent.exe is held by another account (another session of this PC runs its own agent); "
      "trying again every 300.0 s";
  EXPECT_EQ(s.notes, (std::vector<std::string>{
                         held,
                         "agent.exe ended with exit code 1 after 0.2 s; next start in 300.0 s",
                         "agent.exe ended with exit code 1 after 0.2 s; next start in 300.0 s",
                         "agent.exe ended with exit code 1 after 0.2 s; next start in 300.0 s",
                         "agent.exe ended with exit code 1 after 0.2 s; next start in 8.0 s",
                         held,
                         "agent.exe ended with exit code 1 after 0.2 s; next start in 300.0 s",
                         "stop asked",
                     }));
}

// Windows reserved the port at boot (Hyper-V, WSL2, Docker): the agent ends at once with its own status.
// The log says so once per stretch, even when the stretch follows another account's hold, and the
// supervisor tries again only every few minutes.
TEST(Supervise, WhileWindowsReservesThePortItSaysSoOnceAndWaitsLong) {
  const std::uint32_t reserved = kExitPortReserved;
  ScriptedSystem s;
  s.runs.push_back({false, 200ms, reserved});
  s.runs.push_back({false, 200ms, reserved});
  s.runs.push_back({false, 200ms, 1});  // the reservation was lifted; something else failed
  s.runs.push_back({false, 200ms, reserved});
  s.runs.push_back({false, 200ms, 1, false, true});  // another account's agent took the port meanwhile
  s.runs.push_back({false, 200ms, reserved});
  s.stopAtWait = 5;
  supervise(s, "agent.exe", kPolicy);
  EXPECT_EQ(s.waits, (std::vector<Millis>{300000ms, 300000ms, 4000ms, 300000ms, 300000ms, 300000ms}));
  const std::string said =
      "the port of agent.exe is reserved by Windows (an excluded port range: netsh int ipv4 show "
      "excludedportrange protocol=tcp); trying again every 300.0 s";
  const std::string held =
      "the port of agent.exe is held by another account (another session of this PC runs its own agent); "
      "trying again every 300.0 s";
  EXPECT_EQ(s.notes, (std::vector<std::string>{
                         said,
                         "agent.exe ended with exit code 75 after 0.2 s; next start in 300.0 s",
                         "agent.exe ended with exit code 75 after 0.2 s; next start in 300.0 s",
                         "agent.exe ended with exit code 1 after 0.2 s; next start in 4.0 s",
                         said,
                         "agent.exe ended with exit code 75 after 0.2 s; next start in 300.0 s",
                         held,
                         "agent.exe ended with exit code 1 after 0.2 s; next start in 300.0 s",
                         said,
                         "agent.exe ended with exit code 75 after 0.2 s; next start in 300.0 s",
                         "stop asked",
                     }));
}

}  // namespace
}  // namespace qf::supervisor
