// Boost.JSON is used header-only on every platform: its implementation is compiled here, once.
#include <boost/json/src.hpp>
