// The one XML writer: escaping by context, appending to a caller's buffer.
//
//   std::string out;
//   xml::Writer w(out);
//   w.start("a:t");  w.attr("val", v);  w.text(s);  w.end("a:t");
//   w.start("a:off"); w.attr("x", "0"); w.end("a:off");   // <a:off x="0"/>
//   w.raw_span(untouched_source_bytes);                    // copied verbatim
//
// Attribute values: & < > " ' as entities and TAB, LF, CR as "&#9;",
// "&#10;", "&#13;", so a value read back is the value written. Text: & < >
// as entities and CR as "&#13;" (a literal CR would read back as LF).
// An element with nothing written inside is closed as an empty element.
// Misuse (attr after content, end without start) sets a sticky error that
// ok() reports; the bytes written so far are then not meaningful.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarn::xml {

// The escapes on their own, appending to `out`.
void append_escaped_attr(std::string& out, std::string_view value);
void append_escaped_text(std::string& out, std::string_view text);
// The five entities only; TAB, LF and CR stay literal.
void append_escaped_entities(std::string& out, std::string_view value);

class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  void start(std::string_view qname);
  void attr(std::string_view qname, std::string_view value);
  // An attribute whose value is already escaped (copied from a source tag).
  void attr_raw(std::string_view qname, std::string_view escaped_value);
  // A whole attribute copied as it stood in a source tag, already checked
  // by its reader: the white space before it, the name, "=" and the value in
  // its own quotes. A space goes first when `text` does not begin with white
  // space, so it never runs into what precedes it.
  void raw_attr_span(std::string_view text);
  void text(std::string_view text);
  void cdata(std::string_view body);
  void comment(std::string_view body);
  void end(std::string_view qname);
  // A whole element with no attributes and no content: <qname/>.
  void empty(std::string_view qname) { start(qname); end(qname); }
  // Bytes copied verbatim: untouched source XML (captured elements, kept
  // tokens). Closes a pending start tag first.
  void raw_span(std::string_view bytes);

  // The declarations among `declared` (attributes of the element open now)
  // hold for everything written inside it until it ends: the same
  // declaration written again on an element inside is left out, as it says
  // nothing there. Kept records declare what was in force where they were
  // read, so they read alike anywhere; a tree writes that once, on its root.
  // `declared` must outlive the element.
  void declared_inside(const std::vector<std::pair<std::string_view, std::string_view>>* declared);

  // Whether `qname`="`value`" would say nothing here: a declaration the
  // element of `declared_inside` makes alike and nothing in between rebinds.
  [[nodiscard]] bool declared_alike(std::string_view qname, std::string_view value) const;

  bool ok() const { return ok_; }
  int depth() const { return depth_; }
  std::string& buffer() { return out_; }

 private:
  void close_pending();
  // Starts ` qname="` inside the open start tag; false (and the sticky
  // error) when no start tag is open.
  bool open_attr(std::string_view qname);

  // The value `declared_` binds `qname` to, unless an element in between
  // binds it otherwise; null when there is none.
  const std::string_view* outer_declaration(std::string_view qname) const;
  // Whether `qname`="`value`", on the start tag open now, repeats a
  // declaration `declared_` holds; one that binds otherwise is noted.
  bool repeats_declaration(std::string_view qname, std::string_view value);

  std::string& out_;
  const std::vector<std::pair<std::string_view, std::string_view>>* declared_ = nullptr;
  int declared_depth_ = 0;  // the depth of the element that declares them
  // Prefixes of `declared_` bound otherwise on an element inside, with that
  // element's depth: below it a repeat of the outer one is no repeat.
  std::vector<std::pair<std::string, int>> rebound_;
  bool pending_ = false;  // a start tag is open for attributes
  bool ok_ = true;
  int depth_ = 0;
};

}  // namespace quarn::xml
