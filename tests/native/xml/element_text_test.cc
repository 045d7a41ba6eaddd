/*
 * Checks that the text of an element is joined and decoded into one string, and that a system
 * error number prints with its text.
 */
#include "xml/element_text.hh"

#include <gtest/gtest.h>

namespace quarn::xml {
namespace {

std::string read_first(std::string_view in) {
  Reader r(in);
  auto start = r.next();
  EXPECT_TRUE(start);
  // Takes the start event just read, and reads on from there to the element's end.
  auto text = read_element_text(r, *start);
  if (!text) return "error: " + to_string(text.error());
  auto after = r.next();
  EXPECT_TRUE(after);
  return *text + "|" + std::string(after->raw);
}

TEST(ReadElementText, JoinsAndDecodes) {
  struct Case {
    std::string_view in;
    std::string_view want;
  };
  // In the second case the literal CR LF becomes one line feed, &#13; stays a carriage return, and
  // the bare one in CDATA becomes a line feed.
  const Case cases[] = {
      {"<a:t>R&amp;D &lt;x&gt;</a:t><n/>", "R&D <x>|<n/>"},
      {"<a:t>l1\r\nl2&#13;<!-- c --><![CDATA[<raw>\r]]></a:t><n/>", "l1\nl2\r<raw>\n|<n/>"},
      {"<a:t/><n/>", "|<n/>"},
      {"<a:t></a:t><n/>", "|<n/>"},
      {"<a:t>x<a:b/></a:t>", "error: unexpected element: a:b"},
      {"<a:t>x&nope;</a:t>", "error: XML error: unknown entity reference at position 6: &nope;"},
      {"<a:t>x", "error: missing required element: closing a:t"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_first(c.in), c.want) << c.in;
}

TEST(IoErrorFromErrno, SystemText) {
  auto e = io_error_from_errno(2);
  EXPECT_EQ(to_string(OxmlError(e)), "I/O error: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace quarn::xml
