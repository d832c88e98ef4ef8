#pragma once
// One HTTPS GET with libcurl, its body handed to a sink as it arrives.
// Redirects are followed one hop at a time, each to an https URL only.
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace ledgora::updates {

struct Request {
  std::string url;
  std::string userAgent;
  std::string caFile;                       // empty: the system store
  std::chrono::milliseconds limit{5000};    // the whole exchange
  const std::atomic<bool>* stop = nullptr;  // set: give up at once
  // Gets the response status and the next piece of the body; answers false
  // to end the transfer early (the response still counts as received).
  std::function<bool(long status, std::string_view piece)> sink;
  // Set: asked before every redirect is followed; false stops there.
  std::function<bool(const std::string& url)> mayFollow;
};

struct Response {
  std::string setupError;  // the request could not be made at all
  bool received = false;   // a status line arrived
  long status = 0;
  bool complete = false;        // the whole body arrived (and the sink took it)
  std::string refusedRedirect;  // where a redirect not followed pointed
};

Response Get(const Request& r);

}  // namespace ledgora::updates
