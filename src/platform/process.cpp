// The process runner both platforms share: the program found, its limit and its caller's cancellation
// watched, its output read and its end awaited, over the platform's child (child_process.h).
#include "platform/process.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include "core/coroutines.h"
#include "core/deadline_or_cancel.h"
#include "platform/child_process.h"

namespace qf::platform {

namespace asio = boost::asio;

namespace {

asio::awaitable<Result<ProcessOutcome>> supervise(ProgramCall call, std::string path, CancelPtr cancel) {
  asio::strand<asio::any_io_executor> strand(co_await asio::this_coro::executor);
  if (cancel && cancel->cancelled()) co_return Error{"cancelled before start: " + call.program};
  auto started = startChild(strand, path, call);
  if (!started) co_return started.error();
  std::shared_ptr<ChildProcess> child = *started;
  asio::steady_timer limit(strand);
  DeadlineOrCancel ends(limit, cancel, [child] { child->kill(); });

  ends.endAfter(call.limit);
  ProcessOutcome outcome;
  if (call.captureOutput) co_await child->readOutput(outcome.output);
  auto code = co_await child->exitCode(call.program);
  if (!code) co_return code.error();
  outcome.exitCode = *code;
  co_return outcome;
}

}  // namespace

asio::awaitable<Result<ProcessOutcome>> runProcess(ProgramCall call, CancelPtr cancel) {
  auto search = programSearchPath();
  auto path = findOnPath(call.program, search.directories);
  if (!path) co_return Error{"exec: " + call.program + ": executable file not found in " + search.name};
  co_return co_await onOwnStrand(supervise(std::move(call), std::move(*path), std::move(cancel)));
}

}  // namespace qf::platform
