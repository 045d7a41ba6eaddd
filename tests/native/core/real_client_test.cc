// A deck with one slide per new chart kind, and a corpus chart after new
// data, opened by a real office suite:
// converted to PDF (page count, every category and series name in the text),
// to flat ODP (markers shown where the kind has them, no line smoothed)
// and each embedded workbook to CSV (the cells the chart's formulas name
// hold its data). Runs when QUARN_REAL_CLIENT=1 and soffice, pdfinfo and
// pdftotext are installed, and only if Calc converts a minimal workbook this
// test writes itself; each conversion takes seconds, so the suite skips it
// by default.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "chart/chart_lookups.hh"
#include "chart/new_chart.hh"
#include "chart/scalar.hh"
#include "core/build.hh"
#include "core/chart_edit.hh"
#include "core/open.hh"
#include "core/slide_add.hh"
#include "opc/package.hh"
#include "opc/package_reader.hh"
#include "opc/part_name.hh"
#include "pml/shape_id.hh"
#include "core/shape_path.hh"
#include "sml/cell_address.hh"
#include "sml/new_workbook.hh"

namespace quarn::core {
namespace {

namespace fs = std::filesystem;

std::string real_client_run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  pclose(pipe);
  return out;
}

bool have(const char* tool) { return real_client_run(std::string("command -v ") + tool + " 2>/dev/null").size() > 0; }

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void spit(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class Office {
 public:
  explicit Office(fs::path dir) : dir_(std::move(dir)) {}
  // Converts `file` into the directory; returns the output path.
  fs::path convert(const fs::path& file, const std::string& filter, const std::string& ext) {
    const std::string profile = "file://" + (dir_ / "profile").string();
    real_client_run("soffice -env:UserInstallation=" + profile + " --headless --convert-to '" + filter + "' --outdir '" +
        dir_.string() + "' '" + file.string() + "' >/dev/null 2>&1");
    return dir_ / (file.stem().string() + "." + ext);
  }

 private:
  fs::path dir_;
};

const char* kCsv = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false";

std::vector<std::vector<std::string>> parse_csv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::string cell;
    bool quoted = false;
    for (char c : line) {
      if (c == '"') quoted = !quoted;
      else if (c == ',' && !quoted) cells.push_back(cell), cell.clear();
      else cell += c;
    }
    cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

std::string cell_at(const std::vector<std::vector<std::string>>& rows, uint64_t row, uint64_t column) {
  if (row == 0 || row > rows.size() || column >= rows[row - 1].size()) return "(none)";
  return rows[row - 1][column];
}

// The deck as PDF: its page count and texts; each chart's workbook as CSV:
// the cells its formulas name hold its cached data.
void check_deck(Office& office, const fs::path& dir, const std::string& stem, const std::string& bytes,
                size_t pages, const std::vector<std::string>& texts, size_t series_count) {
  spit(dir / (stem + ".pptx"), bytes);
  const fs::path pdf = office.convert(dir / (stem + ".pptx"), "pdf", "pdf");
  ASSERT_TRUE(fs::exists(pdf));
  const std::string info = real_client_run("pdfinfo '" + pdf.string() + "'");
  const size_t at = info.find("Pages:");
  ASSERT_NE(at, std::string::npos) << info;
  EXPECT_EQ(std::stoul(info.substr(at + 6)), pages) << info;
  const std::string text = real_client_run("pdftotext '" + pdf.string() + "' -");
  for (const auto& t : texts) EXPECT_NE(text.find(t), std::string::npos) << t;
  auto package = opc::read_package_from_bytes(bytes);
  ASSERT_TRUE(package);
  size_t checked = 0;
  for (const auto& [name, part] : package->parts) {
    if (!name.starts_with("/ppt/charts/chart")) continue;
    const auto* rels = opc::part_relationships(*package, name);
    ASSERT_TRUE(rels && !rels->relationships.empty()) << name;
    const std::string book_name = opc::resolve_relationship_target(name, rels->relationships[0].target);
    auto chart_bytes = opc::part_bytes(*package, name);
    auto book = opc::part_bytes(*package, book_name);
    ASSERT_TRUE(chart_bytes && book) << name;
    const fs::path xlsx = dir / (stem + std::to_string(checked) + ".xlsx");
    spit(xlsx, *book);
    const auto rows = parse_csv(slurp(office.convert(xlsx, kCsv, "csv")));
    auto series = chart::collect_chart_series(*chart_bytes);
    ASSERT_TRUE(series);
    for (const auto& s : *series) {
      auto title = sml::parse_range_formula(s.name_source->formula);
      ASSERT_TRUE(title);
      EXPECT_EQ(cell_at(rows, title->first_row, title->column), s.name_source->values[0]);
      auto values = sml::parse_range_formula(s.value_source.formula);
      ASSERT_TRUE(values);
      for (uint64_t r = values->first_row; r <= values->last_row; ++r)
        EXPECT_EQ(cell_at(rows, r, values->column),
                  chart::format_chart_double(s.value_source.values[r - values->first_row]));
      ++checked;
    }
  }
  EXPECT_EQ(checked, series_count);
}

// How the suite reads the look of the new charts, one per kind in `classes`
// order: its flat ODP holds each chart object inline, with the symbols and
// interpolation it draws. The kinds with markers show them and no line is
// smoothed.
void check_chart_looks(Office& office, const fs::path& deck, const std::vector<std::string>& classes) {
  const std::string flat = slurp(office.convert(deck, "fodp", "fodp"));
  std::vector<std::string> objects;
  for (size_t at = flat.find("<draw:object>"); at != std::string::npos;) {
    const size_t next = flat.find("<draw:object>", at + 1);
    objects.push_back(flat.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  ASSERT_EQ(objects.size(), classes.size());
  for (size_t i = 0; i < objects.size(); ++i) {
    const std::string& o = objects[i];
    const size_t chart = o.find("<chart:chart ");
    ASSERT_NE(chart, std::string::npos) << i;
    const std::string tag = o.substr(chart, o.find('>', chart) - chart);
    EXPECT_NE(tag.find("chart:class=\"chart:" + classes[i] + "\""), std::string::npos) << tag;
    EXPECT_EQ(o.find("-spline\""), std::string::npos) << classes[i] << " is smoothed";
    if (classes[i] == "line" || classes[i] == "scatter" || classes[i] == "radar") {
      EXPECT_NE(o.find("chart:symbol-type=\"automatic\""), std::string::npos) << classes[i] << " without markers";
      EXPECT_EQ(o.find("chart:symbol-type=\"none\""), std::string::npos) << classes[i] << " without markers";
    }
  }
}

TEST(RealClient, NewChartsOpenInAnOfficeSuite) {
  const char* gate = std::getenv("QUARN_REAL_CLIENT");
  if (!gate || std::string(gate) != "1") GTEST_SKIP() << "set QUARN_REAL_CLIENT=1 to run";
  if (!have("soffice") || !have("pdfinfo") || !have("pdftotext")) GTEST_SKIP() << "no soffice/poppler";
  char pattern[] = "/tmp/quarn-real-client-XXXXXX";
  ASSERT_TRUE(mkdtemp(pattern));
  const fs::path dir(pattern);
  Office office(dir);
  // Calc must read a minimal workbook of ours before anything else counts.
  auto probe = sml::write_new_workbook("Sheet1", {sml::NumberColumn{"probe", {42}, std::nullopt}});
  ASSERT_TRUE(probe);
  spit(dir / "probe.xlsx", *probe);
  const std::string probe_csv = slurp(office.convert(dir / "probe.xlsx", kCsv, "csv"));
  if (probe_csv.find("42") == std::string::npos) GTEST_SKIP() << "Calc cannot convert a minimal workbook";

  auto p = open_builtin_template();
  ASSERT_TRUE(p);
  const std::vector<chart::ChartKind> kinds = {chart::kColumnClustered, chart::kLineMarkers, chart::kPie,
                                               chart::kDoughnut,        chart::kArea,        chart::kScatterLines,
                                               chart::kRadarMarkers};
  std::vector<std::string> expected_texts;
  for (size_t i = 0; i < kinds.size(); ++i) {
    ASSERT_TRUE(add_slide_at(*p, 6, i));
    chart::ChartDataInput data;
    const bool scatter = kinds[i] == chart::kScatterLines;
    const bool pie_like = kinds[i] == chart::kPie || kinds[i] == chart::kDoughnut;
    data.categories = scatter ? std::vector<std::string>{"1", "2", "4"}
                              : std::vector<std::string>{"North" + std::to_string(i), "South" + std::to_string(i),
                                                         "West" + std::to_string(i)};
    data.series.push_back({"Alpha" + std::to_string(i), {3, 5, 2}});
    if (!pie_like) data.series.push_back({"Beta" + std::to_string(i), {1, 4, 6.5}});
    if (!scatter)
      for (const auto& c : data.categories) expected_texts.push_back(c);
    // A pie's legend names its categories and the new chart has no title,
    // so a pie's series name shows only in its workbook, checked below.
    if (!pie_like)
      for (const auto& s : data.series) expected_texts.push_back(s.name);
    auto frame = add_chart_core(*p, i, kinds[i], 457200, 457200, 8229600, 5029200, data);
    ASSERT_TRUE(frame) << frame.error().message();
  }
  auto bytes = presentation_to_bytes(*p);
  ASSERT_TRUE(bytes);
  check_deck(office, dir, "charts", *bytes, kinds.size(), expected_texts, 12);
  check_chart_looks(office, dir / "charts.pptx", {"bar", "line", "circle", "ring", "area", "scatter", "radar"});

  // The bar chart template after new data: six categories, a renamed
  // series and one series more.
  std::ifstream in(fs::path(QUARN_CORPUS_DIR) / "example-bar-chart-template.pptx", std::ios::binary);
  const std::string deck((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto bar = open_presentation_bytes(deck);
  ASSERT_TRUE(bar);
  auto tree = read_owner_shape_tree(*bar, PartOwnerKind{PartOwnerType::kSlide, 0});
  ASSERT_TRUE(tree);
  uint32_t frame = 0;
  for (const auto& e : (*tree)->children)
    if (e.frame()) frame = *pml::parse_shape_id_attribute(e);
  chart::ChartDataInput data;
  data.categories = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  data.series = {{"Turnover", {8, 3, 1.5, 1.25, 6, 7}}, {"Margin", {1, 2, 3, 4, 5, 6}}};
  ASSERT_TRUE(replace_chart_data_core(*bar, 0, frame, data));
  auto bar_bytes = presentation_to_bytes(*bar);
  ASSERT_TRUE(bar_bytes);
  check_deck(office, dir, "bar", *bar_bytes, 1, {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Turnover", "Margin"}, 2);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quarn::core
