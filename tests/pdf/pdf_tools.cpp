/*
 * Runs qpdf and the poppler tools on a PDF written to a temporary directory and turns their output
 * into text, word boxes, links and pixels for tests to check. Most queries go through run, which
 * throws when a tool fails; the qpdf check reports the failure as its result instead. Positions
 * are in millimetres from the top left, converted from points for words and to pixels for rasters.
 * Golden comparison of text is here too.
 */
#include "pdf_tools.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/process.h"

namespace ledgora::testing {
namespace {

// Word boxes arrive in points, 72 to the inch: 595 pt becomes about 209.9 mm.
constexpr double kMMPerPt = 25.4 / 72.0;

// Turns a non-zero exit into an exception carrying the tool's stderr, so a broken PDF or tool is
// not mistaken for empty output.
std::string run(const std::vector<std::string>& argv) {
  ProcessResult r = RunProcess(argv);
  if (r.exitStatus != 0)
    throw std::runtime_error(argv[0] + " failed (" + std::to_string(r.exitStatus) + "): " + r.err);
  return r.out;
}

std::string unescapeHtml(std::string s) {
  // The ampersand comes last: "&amp;lt;" must end as the text "&lt;", and decoding it first would
  // turn that into "<".
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
  for (auto [from, to] : entities) {
    // Resumes one character on, past the replacement, so a decoded "&" is not matched again.
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + 1))
      s.replace(at, std::strlen(from), to);
  }
  return s;
}

}  // namespace

std::string LayoutLines(const PdfFile& pdf) {
  std::string out = fmt::format("pages {}\n", pdf.Pages());
  for (const Word& w : pdf.Words()) {
    out += fmt::format("{} {:.1f} {:.1f} {:.1f} {:.1f} {}\n", w.page, w.xMin, w.yMin, w.xMax,
                       w.yMax, w.text);
  }
  return out;
}

void ExpectGolden(const std::string& actual, const std::string& name) {
  const auto path = std::filesystem::path(LEDGORA_SOURCE_DIR) / "tests/pdf/testdata" / name;
  // Being set is enough, even to an empty value. GTEST_SKIP returns from this function alone: the
  // calling test continues, but is reported as skipped.
  if (std::getenv("LEDGORA_WRITE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << actual;
    GTEST_SKIP() << "wrote " << path;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "missing " << path;
  std::stringstream stored;
  stored << in.rdbuf();
  EXPECT_EQ(actual, stored.str());
}

// path_ is built from *dir_, so dir_ must stay declared first in the class. The local stream is
// flushed and closed when the constructor ends, before a tool opens the file.
PdfFile::PdfFile(const std::string& bytes)
    : dir_(std::make_unique<TempDir>()), path_(*dir_ / "doc.pdf") {
  std::ofstream out(path_, std::ios::binary);
  out << bytes;
}

std::string PdfFile::CheckProblems() const {
  ProcessResult r = RunProcess({"/usr/bin/qpdf", "--check", path_.string()});
  // Output on stderr counts as a problem even when the exit status is 0.
  if (r.exitStatus == 0 && r.err.empty()) return "";
  return "qpdf exit " + std::to_string(r.exitStatus) + ": " + r.out + r.err;
}

std::string PdfFile::Text() const {
  return run({"/usr/bin/pdftotext", "-layout", "-enc", "UTF-8", path_.string(), "-"});
}

std::string PdfFile::PageText(int page) const {
  std::string p = std::to_string(page);
  return run(
      {"/usr/bin/pdftotext", "-layout", "-enc", "UTF-8", "-f", p, "-l", p, path_.string(), "-"});
}

std::string PdfFile::Fonts() const {
  return run({"/usr/bin/pdffonts", path_.string()});
}

std::string PdfFile::Info(const std::string& key) const {
  std::string out = run({"/usr/bin/pdfinfo", "-enc", "UTF-8", path_.string()});
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    // The key must start the line and be followed by its colon, so "Page" does not match the line
    // "Pages: 3".
    if (line.rfind(key + ":", 0) == 0) {
      std::string v = line.substr(key.size() + 1);
      // Drops the padding that aligns the values; a value of nothing but spaces becomes empty.
      v.erase(0, v.find_first_not_of(' '));
      return v;
    }
  }
  return "";
}

// Throws from std::stoi if pdfinfo printed no page count, since Info then returns an empty string.
int PdfFile::Pages() const {
  return std::stoi(Info("Pages"));
}

std::vector<std::string> PdfFile::Images() const {
  std::istringstream in(run({"/usr/bin/pdfimages", "-list", path_.string()}));
  std::vector<std::string> rows;
  std::string row;
  for (int i = 0; std::getline(in, row); ++i) {
    // Two heading lines; soft masks are listed as their own rows.
    if (i >= 2 && !row.empty() && row.find(" smask ") == std::string::npos) rows.push_back(row);
  }
  return rows;
}

std::vector<std::string> PdfFile::LinkUris() const {
  auto doc =
      nlohmann::json::parse(run({"/usr/bin/qpdf", "--json=2", "--json-key=qpdf", path_.string()}));
  std::vector<std::string> uris;
  // In qpdf's version 2 JSON the second element of the array maps object names to objects; the
  // first is header data.
  for (auto& [key, obj] : doc["qpdf"][1].items()) {
    if (!obj.contains("value") || !obj["value"].is_object()) continue;
    const auto& v = obj["value"];
    // Finds link annotations that are objects of their own with the action dictionary written
    // inline; one nested directly in a page's array is not seen.
    if (v.value("/Subtype", "") != "/Link" || !v.contains("/A")) continue;
    std::string uri = v["/A"].value("/URI", "");
    // qpdf marks strings with a "u:" or "b:" prefix, which is not part of the address.
    if (uri.rfind("u:", 0) == 0 || uri.rfind("b:", 0) == 0) uri = uri.substr(2);
    uris.push_back(uri);
  }
  return uris;
}

std::vector<Word> PdfFile::Words() const {
  std::string html = run({"/usr/bin/pdftotext", "-bbox", "-enc", "UTF-8", path_.string(), "-"});
  // A missing attribute reads as 0; std::stod stops by itself at the closing quote.
  auto attr = [](const std::string& tag, const char* name) {
    size_t at = tag.find(std::string(name) + "=\"");
    return at == std::string::npos ? 0.0 : std::stod(tag.substr(at + std::strlen(name) + 2));
  };
  std::vector<Word> words;
  int page = 0;
  size_t pos = 0;
  // Walks page and word tags in document order, whichever comes next. The page count rises as a
  // page tag is passed, so words on the first page get 1 and pages without words are still
  // counted.
  while (pos < html.size()) {
    size_t nextPage = html.find("<page ", pos);
    size_t nextWord = html.find("<word ", pos);
    if (nextWord == std::string::npos) break;
    if (nextPage != std::string::npos && nextPage < nextWord) {
      ++page;
      pos = nextPage + 6;
      continue;
    }
    size_t close = html.find('>', nextWord);
    size_t end = html.find("</word>", close);
    std::string tag = html.substr(nextWord, close - nextWord);
    words.push_back(Word{page, unescapeHtml(html.substr(close + 1, end - close - 1)),
                         attr(tag, "xMin") * kMMPerPt, attr(tag, "yMin") * kMMPerPt,
                         attr(tag, "xMax") * kMMPerPt, attr(tag, "yMax") * kMMPerPt});
    pos = end + 7;
  }
  return words;
}

// Runs pdftotext again on every call; a test that needs many words is cheaper with one call to
// Words.
Word PdfFile::Find(const std::string& text, int page) const {
  for (const Word& w : Words())
    if (w.text == text && (page == 0 || w.page == page)) return w;
  return Word{};
}

Rgb PdfFile::PixelAt(int page, double x, double y, int dpi) const {
  auto key = std::make_pair(page, dpi);
  auto it = rasters_.find(key);
  if (it == rasters_.end()) {
    std::string p = std::to_string(page);
    // The file name leaves out the resolution, so another dpi overwrites it. That does no harm, as
    // the earlier raster is already held in memory.
    std::string prefix = (path_.parent_path() / ("px" + p)).string();
    run({"/usr/bin/pdftoppm", "-r", std::to_string(dpi), "-f", p, "-l", p, "-singlefile",
         path_.string(), prefix});
    std::ifstream in(prefix + ".ppm", std::ios::binary);
    std::string magic;
    Raster r;
    int max = 0;
    in >> magic >> r.w >> r.h >> max;
    // Exactly one whitespace byte separates the header from the samples. Skipping more could
    // swallow pixel bytes that look like whitespace.
    in.get();
    r.rgb.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty raster has no width or height, so lookups fall into the out-of-range answer below.
    if (magic != "P6") r = Raster{};
    it = rasters_.emplace(key, std::move(r)).first;
  }
  const Raster& r = it->second;
  // At 72 dpi, 25.4 mm is pixel 72; fractions are cut off.
  int px = int(x / 25.4 * dpi), py = int(y / 25.4 * dpi);
  if (px < 0 || py < 0 || px >= r.w || py >= r.h) return Rgb{-1, -1, -1};
  size_t at = (size_t(py) * r.w + px) * 3;
  // The cast to uint8_t matters where char is signed: a sample of 200 would otherwise come out
  // negative.
  return Rgb{uint8_t(r.rgb[at]), uint8_t(r.rgb[at + 1]), uint8_t(r.rgb[at + 2])};
}

// Renders just the cropped area and returns its pixels row by row. Width and height are
// differences of truncated edges, at least 1, and callers that index by column must compute the
// width the same way. Nothing is cached.
std::vector<Rgb> PdfFile::Region(int page, double x0, double y0, double x1, double y1,
                                 int dpi) const {
  std::string p = std::to_string(page);
  std::string prefix = (path_.parent_path() / ("region" + p)).string();
  auto px = [&](double mm) { return int(mm / 25.4 * dpi); };
  run({"/usr/bin/pdftoppm", "-r", std::to_string(dpi), "-f", p, "-l", p, "-singlefile", "-x",
       std::to_string(px(x0)), "-y", std::to_string(px(y0)), "-W",
       std::to_string(std::max(1, px(x1) - px(x0))), "-H",
       std::to_string(std::max(1, px(y1) - px(y0))), path_.string(), prefix});
  std::ifstream in(prefix + ".ppm", std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  in.get();
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<Rgb> out;
  // Stops at the end of the data or after w * h pixels, whichever comes first.
  for (size_t i = 0; i + 2 < data.size() && i / 3 < size_t(w) * h; i += 3)
    out.push_back(Rgb{uint8_t(data[i]), uint8_t(data[i + 1]), uint8_t(data[i + 2])});
  return out;
}

bool PdfFile::HasColor(int page, double x0, double y0, double x1, double y1, Rgb c,
                       int tolerance) const {
  // The tolerance applies to each channel separately and includes its limit.
  for (const Rgb& p : Region(page, x0, y0, x1, y1))
    if (std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance &&
        std::abs(p.b - c.b) <= tolerance)
      return true;
  return false;
}

std::filesystem::path PdfFile::RenderPng(int page, int dpi,
                                         const std::filesystem::path& out) const {
  std::string p = std::to_string(page);
  std::string prefix = out.string();
  // pdftoppm adds the extension itself; without this "page.png" would become "page.png.png".
  if (prefix.size() > 4 && prefix.substr(prefix.size() - 4) == ".png")
    prefix.resize(prefix.size() - 4);
  run({"/usr/bin/pdftoppm", "-png", "-r", std::to_string(dpi), "-f", p, "-l", p, "-singlefile",
       path_.string(), prefix});
  return prefix + ".png";
}

}  // namespace ledgora::testing
