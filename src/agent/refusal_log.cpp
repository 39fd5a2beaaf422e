#include "agent/refusal_log.h"

#include "core/log.h"

namespace qf {

namespace {

std::string nameOf(const platform::SocketOwner& owner) {
  return owner.name.empty() ? "inconnu" : owner.name;
}

}  // namespace

RefusalLog::RefusalLog(OncePerPeriod::Clock::duration period,
                       std::function<OncePerPeriod::Clock::time_point()> now, Write write)
    : once_(period, std::move(now)), write_(std::move(write)) {}

void RefusalLog::client(const platform::SocketOwner& owner) {
  once("client\n" + owner.name, "Connexion refusee: programme d'un autre compte (" + nameOf(owner) + ")");
}

void RefusalLog::page(const std::string& origin, const platform::SocketOwner& owner) {
  once("page\n" + owner.name, "Page locale refusee: " + origin +
                                  " est servie par un programme d'un autre compte (" + nameOf(owner) + ")");
}

void RefusalLog::once(const std::string& key, const std::string& line) {
  if (once_.allow(key)) write_(line);
}

RefusalLog& refusalLog() {
  static RefusalLog log(std::chrono::hours(1), OncePerPeriod::Clock::now, logLine);
  return log;
}

}  // namespace qf
