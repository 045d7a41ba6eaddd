/*
 * Pins the text forms that the timing attribute readers and the media command parser accept, using
 * tables that pair an input with its expected result. The readers take a pointer to the attribute
 * text, with null standing for an absent attribute, and a rejected value comes back as an error
 * that is compared as printed text. The command parser has no error path: text it does not
 * recognise becomes a Text command that carries the input.
 */
#include <gtest/gtest.h>

#include "pml/timing_readers.hh"
#include "pml/timing_values.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

using testing::printed;

// The grammar is an optional single plus followed by decimal digits, up to 4294967295. A minus is
// refused even for zero, and surrounding spaces are not trimmed. The error quotes the value as it
// stands, so " 1" gives two spaces before the digit.
TEST(TimingValues, U32) {
  struct Case { const char* text; const char* result; };
  const Case cases[] = {
      {"0", "0"}, {"+0", "0"}, {"007", "7"}, {"4294967295", "4294967295"},
      {"4294967296", "invalid value: invalid @grpId value 4294967296"},
      {"", "invalid value: invalid @grpId value "},
      {"+", "invalid value: invalid @grpId value +"},
      {"-", "invalid value: invalid @grpId value -"},
      {"-0", "invalid value: invalid @grpId value -0"},
      {"++1", "invalid value: invalid @grpId value ++1"},
      {" 1", "invalid value: invalid @grpId value  1"},
      {"1 ", "invalid value: invalid @grpId value 1 "},
  };
  for (const auto& c : cases) {
    const std::string value = c.text;
    auto parsed = parse_optional_u32_attribute(&value, "grpId");
    // A successful result holds an optional, hence the two dereferences. They are reached only on
    // success; a failure goes through printed instead.
    EXPECT_EQ(parsed ? std::to_string(**parsed) : printed(parsed), c.result) << c.text;
  }
  // The dereference steps past the result to the optional inside: absence is a success with no
  // value here, while the required reader below turns it into an error.
  EXPECT_FALSE(*parse_optional_u32_attribute(nullptr, "grpId"));
  EXPECT_EQ(printed(parse_required_u32_attribute(nullptr, "val")),
            "missing required element: @val");
}

// Booleans have exactly four accepted spellings here, and case matters. A time is either the word
// "indefinite" or an unsigned 64-bit count of milliseconds, without unit or fraction.
TEST(TimingValues, BoolAndTime) {
  const std::pair<const char*, const char*> bools[] = {
      {"true", "1"}, {"1", "1"}, {"false", "0"}, {"0", "0"},
      {"TRUE", "invalid value: invalid @animBg value TRUE"},
      {"yes", "invalid value: invalid @animBg value yes"},
      {"on", "invalid value: invalid @animBg value on"}};
  for (const auto& [text, result] : bools) {
    const std::string value = text;
    auto parsed = parse_optional_bool_attribute(&value, "animBg");
    EXPECT_EQ(parsed ? std::string(**parsed ? "1" : "0") : printed(parsed), result);
  }
  const std::pair<const char*, const char*> times[] = {
      {"indefinite", "indefinite"},
      {"500", "500"},
      {"18446744073709551615", "18446744073709551615"},
      {"18446744073709551616", "invalid value: invalid timing duration 18446744073709551616"},
      {"Indefinite", "invalid value: invalid timing duration Indefinite"},
      {"0.5s", "invalid value: invalid timing duration 0.5s"},
      {"", "invalid value: invalid timing duration "}};
  for (const auto& [text, result] : times) {
    const std::string value = text;
    auto parsed = parse_time_value(&value);
    // The error is ruled out first because parsed-> needs a value, and the indefinite flag is
    // tested before the number is shown.
    std::string shown = !parsed ? printed(parsed)
                        : parsed->indefinite ? "indefinite"
                                             : std::to_string(parsed->milliseconds);
    EXPECT_EQ(shown, result) << text;
  }
  // An absent time means indefinite, whereas a present but empty one is an error in the table
  // above.
  EXPECT_TRUE(parse_time_value(nullptr)->indefinite);
}

// Offsets are written in seconds and stored as rounded milliseconds: 1.0005 is 1000.5 ms and
// becomes 1001, while 0.0000001 becomes 0. At the upper edge 18446744073709551.616 s is one past
// UINT64_MAX in milliseconds and still yields UINT64_MAX, but 18446744073709560 s is refused and
// kept as text.
TEST(MediaCommand, Grammar) {
  using Kind = MediaCommand::Kind;
  // An empty offset differs from zero: "play" has none, while "playFrom(-0)" has an offset of 0.
  struct Case { const char* text; Kind kind; std::optional<std::uint64_t> offset; };
  const Case cases[] = {
      {"play", Kind::Play, std::nullopt},
      {"pause", Kind::Pause, std::nullopt},
      {"togglePause", Kind::Pause, std::nullopt},
      {"stop", Kind::Stop, std::nullopt},
      {"playFrom(1.5)", Kind::Play, 1500},
      {"playFrom(1.0005)", Kind::Play, 1001},
      {"playFrom(-0)", Kind::Play, 0},
      {"playFrom(0.0000001)", Kind::Play, 0},
      {"playFrom(1e-400)", Kind::Play, 0},
      {"playFrom(.5)", Kind::Play, 500},
      {"seek(2)", Kind::Seek, 2000},
      {"seek(2E1)", Kind::Seek, 20000},
      {"seek(18446744073709551.616)", Kind::Seek, UINT64_MAX},
      {"seek(18446744073709560)", Kind::Text, std::nullopt},
      {"seek(1e400)", Kind::Text, std::nullopt},
      {"seek()", Kind::Text, std::nullopt},
      {"seek(2s)", Kind::Text, std::nullopt},
      {"seek( 2)", Kind::Text, std::nullopt},
      {"seek(0x10)", Kind::Text, std::nullopt},
      {"playFrom(-1)", Kind::Text, std::nullopt},
      {"playFrom(inf)", Kind::Text, std::nullopt},
      {"playFrom(nan)", Kind::Text, std::nullopt},
      {"playFrom(nan(1))", Kind::Text, std::nullopt},
      {"Play", Kind::Text, std::nullopt},
      {"", Kind::Text, std::nullopt},
  };
  for (const auto& c : cases) {
    const MediaCommand command = parse_media_command(c.text);
    EXPECT_EQ(command.kind, c.kind) << c.text;
    EXPECT_EQ(command.offset_ms, c.offset) << c.text;
    if (c.kind == Kind::Text) {
      EXPECT_EQ(command.text, c.text);
    }
  }
}

}  // namespace
}  // namespace quarn::pml
