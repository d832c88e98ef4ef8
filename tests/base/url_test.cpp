/*
 * Checks link acceptance and URL splitting against literal inputs. IsWebLink answers yes or no,
 * while Parse yields the parts and a text in which only the scheme's case is changed. Parse is the
 * wider of the two: it takes a mailto address that IsWebLink refuses.
 */
#include <gtest/gtest.h>

#include "base/url.h"

namespace ledgora::url {
namespace {

TEST(UrlTest, WebLinksNeedAnHttpSchemeAndAHost) {
  const std::pair<const char*, bool> cases[] = {
      {"https://pay.example.com/x?y=1#z", true},
      {"HTTP://EXAMPLE.COM", true},
      {"https://user:pw@host:8443/", true},
      {"https://[::1]:8080/", true},
      {"https://", false},
      {"https:///path", false},
      {"https:host", false},
      {"ftp://host", false},
      {"mailto:a@b.c", false},
      {"javascript:alert(1)", false},
      {"https://ho st/", false},
      {"https://host:port/", false},
      {"https://host/\n", false},
      {"//host/path", false},
  };
  for (auto [text, ok] : cases) EXPECT_EQ(IsWebLink(text), ok) << text;
  auto parts = Parse("HTTPS://user@Example.com:443/p");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->scheme, "https");
  EXPECT_EQ(parts->host, "Example.com");
  EXPECT_EQ(parts->port, "443");
  // Colons inside the brackets belong to the host and a colon in the path is no port, so only the
  // first of these three has one.
  EXPECT_EQ(Parse("https://[::1]:8080/")->port, "8080");
  EXPECT_EQ(Parse("https://[::1]/")->port, "");
  EXPECT_EQ(Parse("https://host/a:1")->port, "");
}

TEST(UrlTest, TheParsedTextHasItsSchemeInLowerCaseAndTheRestAsWritten) {
  const std::pair<const char*, const char*> cases[] = {
      {"HTTPS://example.com/Pay?Ref=A#B", "https://example.com/Pay?Ref=A#B"},
      {"HtTp://Example.COM", "http://Example.COM"},
      {"https://example.com/", "https://example.com/"},
      {"Https://user:PW@[::1]:8443/x", "https://user:PW@[::1]:8443/x"},
      {"MAILTO:A@B.C", "mailto:A@B.C"},
  };
  for (auto [text, want] : cases) {
    auto parts = Parse(text);
    ASSERT_TRUE(parts) << text;
    EXPECT_EQ(parts->text, want) << text;
  }
}

}  // namespace
}  // namespace ledgora::url
