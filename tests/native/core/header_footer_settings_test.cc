/*
 * Checks which footer and date settings pass validation, and that reading the policy or state of a
 * slide that does not exist is refused.
 */
#include "core/header_footer_settings.hh"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/open.hh"

namespace quarn::core {
namespace {

TEST(HeaderFooterSettings, Validation) {
  // Characters are counted from one, so the control character after "a" is character 2. Date texts
  // are reported under the same "footer text" wording.
  const std::string chars =
      "set the header and footer failed: invalid value: footer text holds U+0001 at character 2, "
      "a character XML 1.0 cannot carry";
  const std::string formats = "set the header and footer failed: use datetime1 to datetime13";
  struct Case {
    HeaderFooterSettings settings;
    std::string expected;  // empty: accepted
  };
  // At the edges of the range 13 passes while 0 and 14 fail; the bare word "datetime" passes too.
  // A fixed date is plain text, so "datetime99" is fine there.
  const std::vector<Case> cases = {
      {{"Footer", DateOff{}, true}, ""},
      {{"a\x01", DateOff{}, false}, chars},
      {{std::nullopt, DateFixed{"a\x01"}, false}, chars},
      {{std::nullopt, DateAutomatic{"datetime1", std::string("a\x01")}, false}, chars},
      {{std::nullopt, DateAutomatic{"datetime", std::nullopt}, false}, ""},
      {{std::nullopt, DateAutomatic{"datetime13", std::nullopt}, false}, ""},
      {{std::nullopt, DateAutomatic{"datetime0", std::nullopt}, false}, formats},
      {{std::nullopt, DateAutomatic{"datetime14", std::nullopt}, false}, formats},
      {{std::nullopt, DateAutomatic{"datetime01", std::nullopt}, false}, formats},
      {{std::nullopt, DateAutomatic{"Datetime1", std::nullopt}, false}, formats},
      {{std::nullopt, DateFixed{"datetime99"}, false}, ""},
  };
  for (const Case& c : cases) {
    auto checked = validate_footer_settings(c.settings);
    // Success is mapped to the empty string, so one comparison covers both outcomes.
    EXPECT_EQ(checked ? std::string() : checked.error().message(), c.expected);
  }
}

TEST(HeaderFooterSettings, PolicyAndStateRefusals) {
  auto p = open_builtin_template();
  ASSERT_TRUE(p);
  // Index 0 is already out of range because the built-in template opens without slides.
  auto policy = read_header_footer_policy(*p, 0);
  ASSERT_FALSE(policy);
  EXPECT_EQ(policy.error().message(), "read header/footer policy failed: slide index out of range");
  EXPECT_FALSE(read_header_footer_state(*p, 0));
}

}  // namespace
}  // namespace quarn::core
