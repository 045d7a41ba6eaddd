/*
 * Checks how the scheme of a link target is read, both as written and as a browser would take it,
 * and which schemes count as active or plain. One table drives the two readings and the active
 * check; the second test feeds the plain checks directly.
 */
#include "opc/link_scheme.hh"

#include <gtest/gtest.h>

namespace quarn::opc {
namespace {

TEST(LinkSchemeTest, ReadsTheSchemeAsWrittenAndAsABrowserDoes) {
  const struct {
    std::string target;
    // Both readings are lower-cased and stop at the first colon. No colon gives nullopt, while
    // ":x" gives an empty scheme. Only the browser reading drops leading blanks and control bytes
    // and the tabs and line breaks inside.
    std::optional<std::string> written, browser;
    bool active;
  } cases[] = {
      {"https://example.com/a:b", "https", "https", false},
      {"JavaScript:alert(1)", "javascript", "javascript", true},
      {" \t\x01javascript:alert(1)", " \t\x01javascript", "javascript", true},
      {"java\tscr\nip\rt:alert(1)", "java\tscr\nip\rt", "javascript", true},
      {"VBScript:msgbox", "vbscript", "vbscript", true},
      {"data:text/html,x", "data", "data", true},
      {"FILE:///etc/passwd", "file", "file", true},
      {"files:x", "files", "files", false},
      {"java script:x", "java script", "java script", false},  // a blank inside is no scheme a browser runs
      {"ftp://h/x", "ftp", "ftp", false},
      {":x", "", "", false},
      {"slide2.pptx", std::nullopt, std::nullopt, false},
      {"", std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(link_scheme(c.target), c.written) << c.target;
    EXPECT_EQ(browser_link_scheme(c.target), c.browser) << c.target;
    EXPECT_EQ(c.browser && is_active_link_scheme(*c.browser), c.active) << c.target;
  }
}

TEST(LinkSchemeTest, PlainSchemesAndTheirFullPrefixes) {
  for (std::string_view scheme : {"http", "https", "mailto", "tel"}) EXPECT_TRUE(is_plain_link_scheme(scheme));
  for (std::string_view scheme : {"", "ftp", "javascript", "HTTP", "http:"})
    EXPECT_FALSE(is_plain_link_scheme(scheme)) << scheme;
  // The prefix check folds case, unlike the scheme check above, and wants "://" after http and
  // https but only a colon after mailto and tel.
  for (std::string_view target : {"HTTPS://h", "http://", "mailto:", "Tel:1"})
    EXPECT_TRUE(has_plain_link_prefix(target)) << target;
  for (std::string_view target : {"http:x", " http://h", "https:/h", "tel", "ftp://h"})
    EXPECT_FALSE(has_plain_link_prefix(target)) << target;
}

}  // namespace
}  // namespace quarn::opc
