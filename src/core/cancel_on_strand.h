#pragma once
// Bridges a CancelToken, which fires on whichever thread cancels, to Asio objects that may only be
// touched from their own strand: the reaction is posted there, so it never races the operation.
#include <boost/asio/post.hpp>
#include <utility>

#include "core/cancel.h"

namespace qf {

// fn runs on the strand once the token is cancelled (soon, when it already is). fn must keep alive
// whatever it touches: it may run after the operation it stops has finished. A null token never fires.
template <class Executor, class Fn>
[[nodiscard]] CancelToken::Subscription postOnCancel(const CancelPtr& token, const Executor& strand, Fn fn) {
  if (!token) return {};
  return CancelToken::onCancel(token, [strand, fn = std::move(fn)] { boost::asio::post(strand, fn); });
}

}  // namespace qf
