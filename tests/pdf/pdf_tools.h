#pragma once
// Reads PDFs back with the real tools (qpdf, poppler-utils), so tests judge
// the bytes the way a viewer would.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace ledgora::testing {

struct Word {
  int page = 0;  // from 1
  std::string text;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // millimetres from the top left
};

class PdfFile;

// Every word with its box to a tenth of a millimetre, one a line: the
// layout as a reader sees it, for comparing with a stored copy.
std::string LayoutLines(const PdfFile& pdf);

// Compares with tests/pdf/testdata/<name>; with LEDGORA_WRITE_GOLDEN set in
// the environment it stores `actual` there instead and skips.
void ExpectGolden(const std::string& actual, const std::string& name);

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// One PDF written to a temporary file, with the tools' views of it.
class PdfFile {
 public:
  explicit PdfFile(const std::string& bytes);
  const std::filesystem::path& path() const { return path_; }

  // qpdf --check: empty when it passes, else its report.
  std::string CheckProblems() const;
  std::string Text() const;  // pdftotext -layout, all pages
  std::string PageText(int page) const;
  std::string Fonts() const;  // pdffonts table
  int Pages() const;          // pdfinfo
  // pdfimages -list: one row per image drawn (soft masks not counted).
  std::vector<std::string> Images() const;
  std::string Info(const std::string& key) const;
  std::vector<std::string> LinkUris() const;
  std::vector<Word> Words() const;  // pdftotext -bbox
  // Word whose text equals `text` (the first; page 0 any page), or an empty
  // word with page 0.
  Word Find(const std::string& text, int page = 0) const;
  // The colour of the page at (x, y) millimetres, rendered at `dpi`.
  Rgb PixelAt(int page, double x, double y, int dpi = 72) const;
  // Every pixel of a region (millimetres), rendered at `dpi`.
  std::vector<Rgb> Region(int page, double x0, double y0, double x1, double y1,
                          int dpi = 300) const;
  // Whether any pixel of the region is within `tolerance` of the colour.
  bool HasColor(int page, double x0, double y0, double x1, double y1, Rgb color,
                int tolerance = 12) const;
  // Renders a page to PNG next to the PDF (for looking at).
  std::filesystem::path RenderPng(int page, int dpi, const std::filesystem::path& out) const;

 private:
  std::unique_ptr<TempDir> dir_;  // held by pointer so the file can be returned
  std::filesystem::path path_;
  struct Raster {
    int w = 0, h = 0;
    std::string rgb;
  };
  // Rendered pages by (page, dpi): most tests probe several pixels of one.
  mutable std::map<std::pair<int, int>, Raster> rasters_;
};

}  // namespace ledgora::testing
