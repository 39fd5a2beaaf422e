#pragma once
// How every JSON input of the agent is parsed; shared by the reader and the watch of request bodies so
// that both stop at the same place.
#include <boost/json/parse_options.hpp>

namespace qf::json {

inline boost::json::parse_options parseOptions() {
  boost::json::parse_options opt;
  opt.max_depth = 10000;
  opt.allow_invalid_utf8 = true;  // kept as bytes; the writer turns them into \ufffd
  return opt;
}

}  // namespace qf::json
