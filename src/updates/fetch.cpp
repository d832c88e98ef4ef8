/*
 * Performs one blocking HTTPS GET on the calling thread through libcurl's multi interface. Get
 * makes sure libcurl is loaded and initialised, configures an easy handle from the Request, and
 * drives it until it ends or the stop flag is set. Meanwhile onBody passes each piece of the body,
 * with the response status, to the caller's sink. The outcome is read from libcurl's messages and
 * the handle before both are released.
 */
#include "updates/fetch.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "curlload/curlload.h"

namespace ledgora::updates {
namespace {

struct Transfer {
  CURL* easy = nullptr;
  const Request* request = nullptr;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  long status = 0;
  curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
  // The error return fails the transfer, so `complete` ends up false while the status is kept.
  if (!t->request->sink(status, std::string_view(data, size * count))) return CURL_WRITEFUNC_ERROR;
  return size * count;
}

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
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
  std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(), curl_multi_cleanup);
  if (!easy || !multi) {
    out.setupError = "could not prepare the HTTPS client";
    return out;
  }
  // libcurl holds only the address of t, which stays valid because the transfer is over before Get
  // returns.
  Transfer t{easy.get(), &r};
  CURL* c = easy.get();
  curl_easy_setopt(c, CURLOPT_URL, r.url.c_str());
  // https only, redirects included: nothing travels in the clear.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
  if (!r.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, r.caFile.c_str());
  curl_easy_setopt(c, CURLOPT_USERAGENT, r.userAgent.c_str());
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(r.limit.count()));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  if (curl_multi_add_handle(multi.get(), c) != CURLM_OK) {
    out.setupError = "could not prepare the HTTPS client";
    return out;
  }

  // Driven by hand rather than curl_easy_perform so that a shutdown need
  // not wait out the time limit.
  int running = 1;
  while (running) {
    if (r.stop && r.stop->load()) break;
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
    // Waits at most 100 ms, which bounds how late the stop flag is noticed while the connection is
    // idle.
    if (running) curl_multi_poll(multi.get(), nullptr, 0, 100, nullptr);
  }
  // Stands when the loop broke off before libcurl reported an end. Messages must be read before
  // the handle is removed, which discards them.
  CURLcode result = CURLE_ABORTED_BY_CALLBACK;
  int left = 0;
  while (CURLMsg* m = curl_multi_info_read(multi.get(), &left)) {
    if (m->msg == CURLMSG_DONE) result = m->data.result;
  }
  curl_multi_remove_handle(multi.get(), c);

  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  out.status = status;
  // Without a status line the code stays 0, as after a refused connection. A time limit hit midway
  // through a 200 body gives received true and complete false.
  out.received = status != 0;
  out.complete = result == CURLE_OK;
  return out;
}

}  // namespace ledgora::updates
