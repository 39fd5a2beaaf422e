#include "json/first_value.h"

#include <boost/json/basic_parser_impl.hpp>
#include <cstdint>

#include "json/parse_options.h"

namespace qf::json {

namespace bj = boost::json;

namespace {

// Builds nothing: only where the value ends matters here.
struct NoValue {
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);
  using error_code = bj::error_code;
  using string_view = bj::string_view;

  bool on_document_begin(error_code&) { return true; }
  bool on_document_end(error_code&) { return true; }
  bool on_array_begin(error_code&) { return true; }
  bool on_array_end(std::size_t, error_code&) { return true; }
  bool on_object_begin(error_code&) { return true; }
  bool on_object_end(std::size_t, error_code&) { return true; }
  bool on_string_part(string_view, std::size_t, error_code&) { return true; }
  bool on_string(string_view, std::size_t, error_code&) { return true; }
  bool on_key_part(string_view, std::size_t, error_code&) { return true; }
  bool on_key(string_view, std::size_t, error_code&) { return true; }
  bool on_number_part(string_view, error_code&) { return true; }
  bool on_int64(std::int64_t, string_view, error_code&) { return true; }
  bool on_uint64(std::uint64_t, string_view, error_code&) { return true; }
  bool on_double(double, string_view, error_code&) { return true; }
  bool on_bool(bool, error_code&) { return true; }
  bool on_null(error_code&) { return true; }
  bool on_comment_part(string_view, error_code&) { return true; }
  bool on_comment(string_view, error_code&) { return true; }
};

}  // namespace

struct FirstValueWatch::Parser {
  bj::basic_parser<NoValue> parser{parseOptions()};
  std::size_t fed = 0;
  bool complete = false;
  bool failed = false;
};

FirstValueWatch::FirstValueWatch() : parser_(std::make_unique<Parser>()) {}
FirstValueWatch::~FirstValueWatch() = default;
FirstValueWatch::FirstValueWatch(FirstValueWatch&&) noexcept = default;
FirstValueWatch& FirstValueWatch::operator=(FirstValueWatch&&) noexcept = default;

bool FirstValueWatch::complete(std::string_view textSoFar) {
  Parser& p = *parser_;
  if (p.complete || p.failed || textSoFar.size() <= p.fed) return p.complete;
  bj::error_code ec;
  // More may follow: a number at the end of the text so far is not complete yet.
  p.parser.write_some(true, textSoFar.data() + p.fed, textSoFar.size() - p.fed, ec);
  p.fed = textSoFar.size();
  // After an error the parser is spent; whether a lenient read of the whole text would still succeed
  // (a lone UTF-16 escape) is only known once the text has ended, so the text is waited for.
  if (ec) p.failed = true;
  p.complete = !ec && p.parser.done();
  return p.complete;
}

std::function<bool(std::string_view)> firstValueComplete() {
  return
      [watch = std::make_shared<FirstValueWatch>()](std::string_view text) { return watch->complete(text); };
}

}  // namespace qf::json
