/*
 * Fetches a URL with libcurl, streaming the body to the caller's sink and following redirects
 * itself. Get prepares one easy handle and reuses it for each hop: perform drives the transfer
 * while onBody passes on the pieces, then redirectTarget and mayFollow settle whether there is a
 * next hop. All hops share one deadline, and the response describes the last hop made.
 */
#include "updates/fetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "curlload/curlload.h"
#include "updates/internal.h"

namespace ledgora::updates {
namespace {

constexpr int kMaxRedirects = 5;

struct Transfer {
  CURL* easy = nullptr;
  const Request* request = nullptr;
};

// Returning any other count than size * count makes libcurl fail the transfer. A skipped redirect
// body therefore still reports its full size, since Get follows a redirect only after CURLE_OK.
size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  long status = 0;
  curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
  // A redirect's own body is nobody's business.
  if (status >= 300 && status < 400) return size * count;
  if (!t->request->sink(status, std::string_view(data, size * count))) return CURL_WRITEFUNC_ERROR;
  return size * count;
}

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Runs one transfer to its end. Driven by hand rather than with
// curl_easy_perform so that a shutdown need not wait out the time limit.
CURLcode perform(CURLM* multi, CURL* easy, const std::atomic<bool>* stop) {
  if (curl_multi_add_handle(multi, easy) != CURLM_OK) return CURLE_FAILED_INIT;
  int running = 1;
  while (running) {
    if (stop && stop->load()) break;
    if (curl_multi_perform(multi, &running) != CURLM_OK) break;
    // Waits 100 ms at most, which bounds how long a set stop flag goes unnoticed.
    if (running) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
  }
  // Stays in place when the loop is left before the transfer is done, so a stopped transfer does
  // not pass for a complete one.
  CURLcode result = CURLE_ABORTED_BY_CALLBACK;
  int left = 0;
  while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
    if (m->msg == CURLMSG_DONE) result = m->data.result;
  }
  // The handle must leave the multi handle before the next hop can add it again.
  curl_multi_remove_handle(multi, easy);
  return result;
}

// Where a finished redirect response points; empty for any other response.
std::string redirectTarget(CURL* easy, long status) {
  char* next = nullptr;
  if (status < 300 || status >= 400 ||
      curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &next) != CURLE_OK || !next)
    return "";
  // The text belongs to the easy handle, so it is copied out before the handle is used again.
  return next;
}

bool mayFollow(const Request& r, const std::string& url) {
  auto parsed = parseUrl(url);
  // The scheme is checked before the caller is asked, so a callback cannot allow plain http.
  if (!parsed || parsed->scheme != "https") return false;
  return !r.mayFollow || r.mayFollow(url);
}

}  // namespace

Response Get(const Request& r) {
  Response out;
  if (auto loaded = curlload::Load(); !loaded) {
    out.setupError = loaded.error().message;
    return out;
  }
  globalInit();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
  std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(),
                                                              curl_multi_cleanup);
  if (!easy || !multi) {
    out.setupError = "could not prepare the HTTPS client";
    return out;
  }
  Transfer t{easy.get(), &r};
  CURL* c = easy.get();
  // https only, redirects included: nothing travels in the clear. Redirects
  // are followed here, so that every hop is checked before it is taken.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // Sets the lowest version accepted; newer TLS versions can still be negotiated.
  curl_easy_setopt(c, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
  if (!r.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, r.caFile.c_str());
  curl_easy_setopt(c, CURLOPT_USERAGENT, r.userAgent.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);

  auto deadline = std::chrono::steady_clock::now() + r.limit;
  std::string url = r.url;
  for (int hop = 0;; ++hop) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // libcurl reads a timeout of 0 as no limit, so a spent deadline becomes 1 ms. With a 5000 ms
    // limit, a first hop of 1200 ms leaves 3800 for the rest.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, std::max<long>(1, static_cast<long>(left.count())));
    CURLcode result = perform(multi.get(), c, r.stop);

    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    out.status = status;
    out.received = status != 0;
    out.complete = result == CURLE_OK;
    auto next = result == CURLE_OK ? redirectTarget(c, status) : "";
    // Hops count from 0, so five redirects are followed in six requests; a sixth redirect is
    // returned with its 3xx status and refusedRedirect empty.
    if (next.empty() || hop == kMaxRedirects) return out;
    if (!mayFollow(r, next)) {
      out.refusedRedirect = next;
      return out;
    }
    url = next;
  }
}

}  // namespace ledgora::updates
