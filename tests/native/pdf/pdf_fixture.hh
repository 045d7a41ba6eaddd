// Helpers of the PDF writer tests: documents built in code with built-in
// faces, objects and streams found again in the written bytes, and the
// command-line PDF tools when the machine has them.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/font_face.hh"
#include "pdf/writer.hh"
#include "scene/display_list.hh"
#include "text/builtin_data.hh"

namespace quarn::pdf::testing {

inline text::FontBytes builtin_bytes(size_t row) {
  return text::FontBytes::view_static(text::builtin_face_files()[row - 1].bytes());
}

inline text::FaceDescriptor builtin_face(size_t row, uint32_t font_id, std::string family) {
  text::FaceDescriptor d;
  d.family = std::move(family);
  d.data = builtin_bytes(row);
  d.font_id = font_id;
  return d;
}

inline std::string inflate_all(std::string_view data) {
  std::string out(std::max<size_t>(data.size() * 8, 1024), '\0');
  while (true) {
    uLongf size = uLongf(out.size());
    const int status = uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                                  reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()));
    if (status == Z_BUF_ERROR) {
      out.resize(out.size() * 4);
      continue;
    }
    if (status != Z_OK) return "<inflate failed>";
    out.resize(size);
    return out;
  }
}

// One PNG chunk with its real checksum, as writers store them.
inline std::string sound_chunk(std::string_view type, std::string_view data) {
  std::string body = std::string(type) + std::string(data);
  std::string out;
  for (int s = 24; s >= 0; s -= 8) out.push_back(char(data.size() >> s));
  out += body;
  const uint32_t crc = uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
  for (int s = 24; s >= 0; s -= 8) out.push_back(char(crc >> s));
  return out;
}

// The IHDR chunk of an 8-bit picture of `colour_type` (0 grey, 2 RGB).
inline std::string png_header_chunk(uint32_t width, uint32_t height, uint8_t colour_type = 0) {
  std::string ihdr;
  for (uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) ihdr.push_back(char(v >> shift));
  ihdr += {8, char(colour_type), 0, 0, 0};
  return sound_chunk("IHDR", ihdr);
}

// A PNG of sound chunks whose image data is `idat` as given: the deflated
// rows, or bytes that do not inflate.
inline std::string sound_png(uint32_t width, uint32_t height, std::string_view idat, uint8_t colour_type = 0) {
  return std::string("\x89PNG\r\n\x1a\n", 8) + png_header_chunk(width, height, colour_type) +
         sound_chunk("IDAT", idat) + sound_chunk("IEND", "");
}

// `raw` deflated in one zlib stream.
inline std::string deflated(std::string_view raw) {
  uLongf size = compressBound(uLong(raw.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 6);
  out.resize(size);
  return out;
}

// The text between "n 0 obj\n" and "\nendobj"; empty when absent.
inline std::string object_body(const std::string& pdf, int n) {
  const std::string head = "\n" + std::to_string(n) + " 0 obj\n";
  const size_t at = pdf.find(head);
  if (at == std::string::npos) return {};
  const size_t start = at + head.size();
  const size_t end = pdf.find("\nendobj\n", start);
  return pdf.substr(start, end - start);
}

// A stream's data, inflated when its dictionary names FlateDecode.
inline std::string stream_data(const std::string& pdf, int n) {
  const std::string body = object_body(pdf, n);
  const size_t start = body.find(">>\nstream\n");
  if (start == std::string::npos) return {};
  const size_t end = body.rfind("\nendstream");
  std::string data = body.substr(start + 10, end - start - 10);
  if (body.substr(0, start).find("/FlateDecode") != std::string::npos) return inflate_all(data);
  return data;
}

inline scene::SharedPage page(std::vector<scene::DisplayItem> items, double width = 720, double height = 540) {
  auto p = std::make_shared<scene::RenderedPage>();
  p->items = std::move(items);
  p->width = width;
  p->height = height;
  return p;
}

// Glyph ids of `text` in the face (by the face's character map).
inline std::vector<uint16_t> glyphs_of(const text::FaceDescriptor& d, std::u32string_view text) {
  auto face = FontFace::open(d.data, d.face_index, {});
  std::vector<uint16_t> out;
  for (char32_t c : text) out.push_back(face ? face->nominal_glyph(c) : 0);
  return out;
}

inline scene::GlyphRunItem simple_run(const text::FaceDescriptor& d, std::string text, std::vector<uint16_t> glyphs,
                                      double x = 10, double y = 40, double size = 12) {
  scene::GlyphRunItem r;
  r.glyphs = std::move(glyphs);
  r.advances.assign(r.glyphs.size(), size / 2);
  r.text = std::move(text);
  r.x = x;
  r.baseline = y;
  r.size = size;
  r.color = {0, 0, 0, 1};
  r.font = d.font_id;
  return r;
}

inline std::string write_plain(const scene::RenderDocument& document,
                               PdfConformance mode = PdfConformance::Plain,
                               const StructureTree* structure = nullptr) {
  auto bytes = export_pdf(document, mode, structure);
  EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error().message());
  return bytes ? *bytes : std::string();
}

// The tool's exit status and output, or nothing when the tool is missing.
struct ToolRun {
  int status = 0;
  std::string output;
};
inline bool have_tool(const char* name) {
  const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}
inline ToolRun run_tool(const std::string& command) {
  ToolRun run;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return {-1, {}};
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  run.status = pclose(pipe);
  return run;
}
// A file in the temporary folder, removed with everything named after it
// (the page images of pdftoppm) when the holder goes.
class TempPdf {
 public:
  TempPdf(const std::string& bytes, const std::string& name)
      : path_(std::filesystem::temp_directory_path() /
              ("quarn-pdf-" + std::to_string(getpid()) + "-" + name + ".pdf")) {
    std::ofstream(path_, std::ios::binary) << bytes;
  }
  ~TempPdf() {
    std::error_code ignored;
    const std::string stem = path_.filename().string();
    for (const auto& entry : std::filesystem::directory_iterator(path_.parent_path(), ignored)) {
      if (entry.path().filename().string().starts_with(stem)) std::filesystem::remove(entry.path(), ignored);
    }
  }
  TempPdf(const TempPdf&) = delete;
  TempPdf& operator=(const TempPdf&) = delete;
  [[nodiscard]] std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace quarn::pdf::testing
