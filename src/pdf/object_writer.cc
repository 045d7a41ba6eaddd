/*
 * Builds a PDF in one growing string: the formatting helpers turn values into PDF syntax, and the
 * writer wraps such a body as a numbered indirect object. It notes the buffer position where each
 * object starts, so bytes already written must not move or change length. The last step turns
 * those positions into the cross-reference table, adds the trailer and moves the buffer out, so it
 * comes after all objects and is done once.
 */
#include "pdf/object_writer.hh"

#include <libdeflate.h>

#include <cstdio>
#include <memory>

#include "pdf/syntax.hh"
#include "xml/thread_cache.hh"

namespace quarn::pdf {

std::string reference(int32_t number) { return std::to_string(number) + " 0 R"; }

void Dict::key(std::string_view key) {
  entries_ += entries_.empty() ? "" : " ";
  append_name(entries_, key);
  entries_.push_back(' ');
}
Dict& Dict::name(std::string_view k, std::string_view value) {
  key(k);
  append_name(entries_, value);
  return *this;
}
Dict& Dict::integer(std::string_view k, int64_t value) {
  key(k);
  append_integer(entries_, value);
  return *this;
}
Dict& Dict::real(std::string_view k, double value) {
  key(k);
  append_real(entries_, value);
  return *this;
}
Dict& Dict::ref(std::string_view k, int32_t number) {
  key(k);
  entries_ += reference(number);
  return *this;
}
Dict& Dict::boolean(std::string_view k, bool value) {
  key(k);
  entries_ += value ? "true" : "false";
  return *this;
}
Dict& Dict::text(std::string_view k, std::string_view utf8) {
  key(k);
  append_text_string(entries_, utf8);
  return *this;
}
Dict& Dict::bytes(std::string_view k, std::string_view value) {
  key(k);
  append_byte_string(entries_, value);
  return *this;
}
Dict& Dict::raw(std::string_view k, std::string_view value) {
  key(k);
  entries_ += value;
  return *this;
}
// An empty dictionary is exactly four characters long, which the stream writer relies on to tell
// that there are no entries to merge.
std::string Dict::str() const { return entries_.empty() ? "<<>>" : "<< " + entries_ + " >>"; }

std::string array(std::span<const std::string> elements) {
  std::string out = "[";
  for (size_t i = 0; i < elements.size(); ++i) {
    if (i) out.push_back(' ');
    out += elements[i];
  }
  out.push_back(']');
  return out;
}

std::string real_array(std::span<const double> values) {
  std::string out = "[";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) out.push_back(' ');
    append_real(out, values[i]);
  }
  out.push_back(']');
  return out;
}

std::string deflate_bytes(std::string_view data) {
  // One compressor a thread: making one costs more than a small stream.
  struct Compressor {
    libdeflate_compressor* made = nullptr;
    ~Compressor() {
      if (made != nullptr) libdeflate_free_compressor(made);
    }
  };
  thread_local xml::ThreadCache<Compressor> compressor_cache;
  Compressor& compressor = compressor_cache.get();
  if (compressor.made == nullptr) compressor.made = libdeflate_alloc_compressor(6);
  if (compressor.made == nullptr) return {};  // only on allocation failure
  // The bound is the worst-case size for this input, so the call has room for data that does not
  // shrink; the string is then cut to the bytes used.
  std::string out(libdeflate_zlib_compress_bound(compressor.made, data.size()), '\0');
  const size_t size =
      libdeflate_zlib_compress(compressor.made, data.data(), data.size(), out.data(), out.size());
  if (size == 0) return {};  // output past the bound, which cannot happen
  out.resize(size);
  return out;
}

ObjectWriter::ObjectWriter() {
  // The header: version, then a comment of high bytes marking the file binary.
  out_ = "%PDF-1.7\n%\x80\x80\x80\x80\n\n";
}

void ObjectWriter::begin(int32_t number) {
  // Numbers may arrive in any order: starting object 5 first makes six slots, with 0 to 4 left at
  // -1 as never begun.
  if (size_t(number) >= offsets_.size()) offsets_.resize(size_t(number) + 1, -1);
  // Taken before the number is appended, so the offset points at its first digit, where a reader
  // expects the object to start.
  offsets_[size_t(number)] = int64_t(out_.size());
  out_ += std::to_string(number);
  out_ += " 0 obj\n";
}

void ObjectWriter::object(int32_t number, std::string_view body) {
  begin(number);
  out_ += body;
  out_ += "\nendobj\n";
}

void ObjectWriter::stream(int32_t number, const Dict& dict, std::string_view data) {
  begin(number);
  std::string head = "<< /Length " + std::to_string(data.size());
  const std::string rest = dict.str();
  // Strips the "<< " and " >>" so the entries can follow Length in one dictionary: "<< /A 1 >>"
  // has 10 characters, and substr(3, 4) leaves "/A 1".
  if (rest.size() > 4) head += " " + rest.substr(3, rest.size() - 6);
  out_ += head;
  out_ += " >>\nstream\n";
  out_ += data;
  out_ += "\nendstream\nendobj\n";
}

std::string ObjectWriter::finish(int32_t root, std::optional<int32_t> info,
                                 std::optional<std::string_view> id) {
  const size_t size = std::max<size_t>(offsets_.size(), 1);
  offsets_.resize(size, -1);
  offsets_[0] = -1;
  const int64_t xref = int64_t(out_.size());
  out_ += "xref\n0 " + std::to_string(size) + "\n";
  // Free entries form a chain from entry 0 through every unused number.
  std::vector<size_t> free_numbers;
  for (size_t n = 0; n < size; ++n) {
    if (offsets_[n] < 0) free_numbers.push_back(n);
  }
  char line[32];
  size_t next_free = 0;
  for (size_t n = 0; n < size; ++n) {
    if (offsets_[n] >= 0) {
      std::snprintf(line, sizeof line, "%010lld 00000 n \n", static_cast<long long>(offsets_[n]));
    } else {
      ++next_free;
      // With objects 1, 2 and 5 written, the free numbers are 0, 3 and 4: entry 0 links to 3, 3 to
      // 4, and 4 back to 0, which ends the chain.
      const size_t link = next_free < free_numbers.size() ? free_numbers[next_free] : 0;
      std::snprintf(line, sizeof line, "%010zu %05d f \n", link, n == 0 ? 65535 : 0);
    }
    out_ += line;
  }
  Dict trailer;
  trailer.integer("Size", int64_t(size)).ref("Root", root);
  if (info) trailer.ref("Info", *info);
  if (id) {
    std::string pair = "[";
    append_byte_string(pair, *id);
    pair.push_back(' ');
    append_byte_string(pair, *id);
    pair.push_back(']');
    trailer.raw("ID", pair);
  }
  out_ += "trailer\n" + trailer.str() + "\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  // A member is not moved on return by itself; without the move the whole file would be copied.
  return std::move(out_);
}

}  // namespace quarn::pdf
