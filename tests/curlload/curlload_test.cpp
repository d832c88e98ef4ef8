/*
 * Checks that libcurl stays out of the process until a curl function is first called, and that the
 * calls then reach the real library with their arguments intact. The first test looks at this
 * process's own memory map before and after the first call; the second starts the program as a
 * child and reads the dynamic loader's trace.
 */
#include "curlload/curlload.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/process.h"

namespace ledgora::curlload {
namespace {

// Linux lists the files mapped into a process here. An unreadable list gives false, which the
// check after the first call would expose.
bool libcurlMapped() {
  std::ifstream maps("/proc/self/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str().find("libcurl") != std::string::npos;
}

// One test, so nothing earlier in this process has used libcurl.
TEST(CurlLoadTest, LibcurlIsLoadedAtFirstUseAndEveryKindOfArgumentReachesIt) {
  ASSERT_FALSE(libcurlMapped()) << "libcurl was loaded before anything used it";

  CURL* easy = curl_easy_init();
  ASSERT_NE(easy, nullptr);
  EXPECT_TRUE(libcurlMapped());
  ASSERT_TRUE(Load());

  // Each option type takes its argument by its own rule; a value libcurl
  // refuses proves the value, not just the call, arrived.
  EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L), CURLE_OK);
  EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_MAXREDIRS, -2L), CURLE_BAD_FUNCTION_ARGUMENT);
  // This value needs more than 32 bits, so it covers the options that take a curl_off_t.
  EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t{1} << 40), CURLE_OK);
  EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t{-1}),
            CURLE_BAD_FUNCTION_ARGUMENT);
  // A file URL lets the transfer run without a network.
  EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_URL, "file:///dev/null"), CURLE_OK);
  char* url = nullptr;
  EXPECT_EQ(curl_easy_perform(easy), CURLE_OK);
  ASSERT_EQ(curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url), CURLE_OK);
  EXPECT_STREQ(url, "file:///dev/null");
  EXPECT_STREQ(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT), "Timeout was reached");
  curl_easy_cleanup(easy);

  CURLU* parsed = curl_url();
  ASSERT_NE(parsed, nullptr);
  ASSERT_EQ(curl_url_set(parsed, CURLUPART_URL, "https://example.test:8443/a?b", 0), CURLUE_OK);
  char* port = nullptr;
  ASSERT_EQ(curl_url_get(parsed, CURLUPART_PORT, &port, 0), CURLUE_OK);
  EXPECT_STREQ(port, "8443");
  // This string was allocated for the caller, unlike the effective URL above, which belongs to the
  // handle.
  curl_free(port);
  curl_url_cleanup(parsed);
}

TEST(CurlLoadTest, TheProgramStartsWithoutLoadingLibcurl) {
  // LD_DEBUG=libs makes the loader write its library searches to stderr. Finding glib there first
  // proves that the trace was produced, so the absence of libcurl means something.
  auto ran = testing::RunProcess({testing::ProgramPath(), "--version"}, {"LD_DEBUG=libs"});
  ASSERT_EQ(ran.exitStatus, 0) << ran.err;
  ASSERT_NE(ran.err.find("libglib-2.0"), std::string::npos) << "the loader's trace is missing";
  EXPECT_EQ(ran.err.find("libcurl"), std::string::npos);
}

}  // namespace
}  // namespace ledgora::curlload
