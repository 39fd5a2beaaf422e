#pragma once
// Tells, of a text that arrives piece by piece (a request body), when its first JSON value is complete,
// so a handler can act on it without waiting for bytes it would ignore.
#include <functional>
#include <memory>
#include <string_view>

namespace qf::json {

// Fed the text so far (each call the same text, grown), true once its first value is complete: then
// parseFirstValue of that text reads what it would read of any longer one. A text that can never begin
// with a well-formed value (not JSON, or a lone UTF-16 escape that the lenient reader mends only once
// it has the whole text) never counts as complete.
class FirstValueWatch {
 public:
  FirstValueWatch();
  ~FirstValueWatch();
  FirstValueWatch(FirstValueWatch&&) noexcept;
  FirstValueWatch& operator=(FirstValueWatch&&) noexcept;

  bool complete(std::string_view textSoFar);

 private:
  struct Parser;
  std::unique_ptr<Parser> parser_;
};

// The same as a check for the server's body reading, one watch per request.
std::function<bool(std::string_view)> firstValueComplete();

}  // namespace qf::json
