// Walks the corpus decks' DrawingML-bearing parts element by element, so a
// twin test can hold a reader to its other road on every real element of a
// kind, whole and damaged.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "opc/package_reader.hh"
#include "xml/attributes.hh"
#include "xml/namespace_scope.hh"
#include "xml/opaque.hh"

namespace quarn::dml {

// Calls `visit(local, element, outside)` for each element of every /ppt/ XML
// part of every corpus deck whose local name `wanted(local)` accepts:
// `element` is the element's whole bytes, `outside` the bindings in force
// around it. The caller skips when there is no corpus.
template <class Wanted, class Visit>
void for_each_corpus_element(Wanted wanted, Visit visit) {
  const std::filesystem::path dir(QUARN_CORPUS_DIR);
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".pptx") continue;
    SCOPED_TRACE(entry.path().filename().string());
    auto package = opc::read_package_from_path(entry.path());
    if (!package) continue;
    for (const auto& [name, buffer] : package->parts) {
      if (!name.ends_with(".xml") || name.find("/ppt/") != 0) continue;
      SCOPED_TRACE(name);
      const std::string_view part = *buffer;
      xml::Reader reader(part);
      xml::NamespaceStack ns;
      for (;;) {
        auto ev = reader.next();
        if (!ev || ev->kind == xml::EventKind::kEof) break;
        if (ev->kind == xml::EventKind::kEnd) {
          ns.pop();
          continue;
        }
        if (ev->kind != xml::EventKind::kStart) continue;
        auto outside = ns.top().bindings();
        if (!ns.push(ev->tag())) break;
        const std::string_view local = xml::local_name(ev->name());
        if (!wanted(local)) continue;
        xml::Reader sub(part.substr(ev->offset));
        auto start = sub.next();
        auto captured = xml::capture_subtree(sub, *start);
        if (!captured) break;
        visit(local, std::string_view(captured->xml), outside);
      }
    }
  }
}

// Calls `check` on `text` cut short at `at` and on `text` with the byte at
// `at` dropped.
template <class Check>
void check_damaged_at(std::string_view text, std::size_t at, Check check) {
  SCOPED_TRACE(at);
  check(text.substr(0, at));
  std::string dropped(text);
  dropped.erase(at, 1);
  check(std::string_view(dropped));
}

// Calls `reads` on `text` cut short at every byte and on `text` with each
// byte dropped; gives how many of those it refused (returned false for).
template <class Reads>
int refusals_over_every_cut_and_drop(std::string_view text, Reads reads) {
  int refused = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    SCOPED_TRACE(i);
    if (!reads(text.substr(0, i))) ++refused;
    std::string dropped(text);
    dropped.erase(i, 1);
    if (!reads(std::string_view(dropped))) ++refused;
  }
  return refused;
}

// Calls `reads(text, outside)` on every corpus element named `local`, and
// on each cut short and with a byte dropped at `spots - 1` places spread over
// its bytes from its first `marker` on; gives how many whole ones read.
template <class Reads>
int corpus_elements_read(std::string_view local_name, std::string_view marker, int spots,
                         Reads reads) {
  int read = 0;
  for_each_corpus_element(
      [&](std::string_view local) { return local == local_name; },
      [&](std::string_view, std::string_view text, const auto& outside) {
        if (reads(text, outside)) ++read;
        const auto from = text.find(marker);
        if (from == std::string_view::npos) return;
        for (int k = 1; k < spots; ++k) {
          check_damaged_at(text, from + (text.size() - from) * k / spots,
                           [&](std::string_view damaged) { reads(damaged, outside); });
        }
      });
  return read;
}

using Substitutions = std::vector<std::pair<std::string, std::string>>;

// A fixture damaged by substitutions, and whether it still reads.
struct SubstitutionCase {
  const char* name;
  Substitutions subs;
  bool reads;
};

// `text` with each `from` replaced, in turn, by its `to` (first occurrence);
// a marker naming the `from` that is missing, so a stale fixture shows.
inline std::string replaced(std::string text, const Substitutions& subs) {
  for (const auto& [from, to] : subs) {
    auto at = text.find(from);
    if (at == std::string::npos) return "(no " + from + ")";
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace quarn::dml
