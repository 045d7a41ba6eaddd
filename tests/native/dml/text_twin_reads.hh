// Text bodies and list styles read twice, the second time with an older
// road switched on for this thread (`OldRoad` alive while it reads), so a
// twin test can hold a faster road to the one it replaced: the same fault,
// or the same record written back to the same bytes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "dml/text_list_style.hh"
#include "dml/text_reader.hh"
#include "dml/text_writer.hh"

namespace quarn::dml {

template <class T>
std::string printed(const TextResult<T>& r) {
  return r ? std::string("ok") : to_string(r.error());
}

// True when the body read.
template <class OldRoad>
bool body_reads_alike(std::string_view xml, const BindingList& bindings) {
  auto now = read_text_body(xml, "txBody", bindings);
  auto before = [&] {
    OldRoad old_road;
    return read_text_body(xml, "txBody", bindings);
  }();
  EXPECT_EQ(printed(now), printed(before));
  if (!now || !before) return false;
  EXPECT_TRUE(*now == *before);
  auto a = write_text_body(*now, "p:txBody", bindings);
  auto b = write_text_body(*before, "p:txBody", bindings);
  EXPECT_EQ(printed(a), printed(b));
  if (a && b) {
    EXPECT_EQ(*a, *b);
  }
  return true;
}

// True when the list style read.
template <class OldRoad>
bool list_style_reads_alike(std::string_view xml, const BindingList& bindings) {
  auto now = read_list_style_from_source(xml, bindings);
  auto before = [&] {
    OldRoad old_road;
    return read_list_style_from_source(xml, bindings);
  }();
  EXPECT_EQ(printed(now), printed(before));
  if (!now || !before) return false;
  EXPECT_TRUE(*now == *before);
  std::string a, b;
  auto wa = write_list_style(*now, a, "a:lstStyle", bindings);
  auto wb = write_list_style(*before, b, "a:lstStyle", bindings);
  EXPECT_EQ(printed(wa), printed(wb));
  EXPECT_EQ(a, b);
  return true;
}

}  // namespace quarn::dml
