#pragma once
// Reads PDFs back with the real tools (qpdf, poppler-utils), so tests judge
// the bytes the way a viewer would.
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace ledgora::testing {

struct Word {
  int page = 0;  // from 1
  std::string text;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // millimetres from the top left
};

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
  std::string Info(const std::string& key) const;
  std::vector<std::string> LinkUris() const;
  std::vector<Word> Words() const;  // pdftotext -bbox
  // Word whose text equals `text` (the first; page 0 any page), or an empty
  // word with page 0.
  Word Find(const std::string& text, int page = 0) const;
  // The colour of the page at (x, y) millimetres, rendered at `dpi`.
  Rgb PixelAt(int page, double x, double y, int dpi = 72) const;
  // Renders a page to PNG next to the PDF (for looking at).
  std::filesystem::path RenderPng(int page, int dpi, const std::filesystem::path& out) const;

 private:
  TempDir dir_;
  std::filesystem::path path_;
};

}  // namespace ledgora::testing
