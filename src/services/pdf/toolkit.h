#pragma once
// What both document layouts stand on: the render context with the display
// formats of money, quantities and dates; the text conversion that lets the
// core fonts and the embedded Unicode font share one document; drawing
// primitives that truncate or shrink to fit; the logo, footer and
// payment-details furniture; and the step that produces the bytes.
//
// The lower-camel functions are the layouts' building blocks; they are
// declared here so the tests can reach them.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "pdf/writer.h"
#include "postal/postal.h"
#include "settings/settings.h"

namespace ledgora::pdf {

struct Color {
  int r = 0, g = 0, b = 0;
  bool operator==(const Color&) const = default;
};

inline constexpr Color inkColor{15, 23, 42};
inline constexpr Color bodyColor{71, 85, 105};
inline constexpr Color mutedColor{100, 116, 139};
inline constexpr Color ruleColor{226, 232, 240};
inline constexpr Color washColor{248, 250, 252};
inline constexpr Color defaultAccent{91, 72, 204};

// Page geometry in millimetres.
inline constexpr double kMargin = 18;
inline constexpr double kRight = 192;  // right edge of the content column
inline constexpr double kContentWidth = 174;
inline constexpr double kRightColumnX = 105;  // the header's right-hand column
inline constexpr double kRightColumnWidth = 87;
inline constexpr double kBottomMargin = 30;
inline constexpr double kBreakY = 267;        // 297 − 30
inline constexpr double kUsableHeight = 249;  // 267 − 18

inline constexpr const char* kUnicodeFamily = "LedgoraUnicode";

// The business's details and display preferences for one render.
struct RenderContext {
  settings::CompanySettings company;
  std::string accentHex;
  std::string footerOverride;  // blank: the default footer
  std::string dateFormat;
  std::string numberFormat;
  std::string logoSize;
  // The billed customer's structured address; while it is empty the
  // document's own free-text address prints.
  postal::Address customerAddress;
  // Whether a euro invoice with an IBAN carries a code to pay it by scanning.
  bool paymentCode = true;
  // Off writes the plain PDF of old, with the core fonts only referenced:
  // for comparing against, never what the program hands a user.
  bool archival = true;

  std::string Money(std::string_view amount) const;
  std::string MoneyOrBlank(std::string_view amount) const;
  std::string UnitPrice(std::string_view amount) const;
  std::string Quantity(std::string_view value) const;
  std::string Currency(std::string_view code, std::string_view amount) const;
  std::string FormatDate(std::string_view date) const;
};

// Number formats.
std::string ApplyNumberFormat(std::string_view text, std::string_view numberFormat);
std::string FormatMoney(std::string_view text);
std::string FormatUnitPrice(std::string_view text);
std::string FormatQuantity(std::string_view text);
std::string insertThousandSeparators(std::string_view digits);
std::pair<std::string, std::string> roundUp(std::string_view integerDigits,
                                            std::string_view twoDecimals);

std::optional<Color> parseHexColor(std::string_view text);
// The parsed accent, or defaultAccent.
Color accentOf(const RenderContext& ctx);

// Text conversion.
std::string sanitize(std::string_view text);       // Latin-1 bytes, "?" beyond
std::string sanitizeRunes(std::string_view text);  // the same, kept in UTF-8

// The document's own font state.
DocState& stateFor(Document& doc);
void setFont(Document& doc, std::string_view family, std::string_view style, double size);

// A text ready to draw with the font beginText chose for it. restore() puts
// back the caller's font when the Unicode font was selected.
struct BegunText {
  // The text to draw. Plain ASCII needs no conversion and is not copied, so
  // the caller's text must outlive this.
  std::string_view Text() const { return converted ? std::string_view(owned) : original; }
  std::string_view original;
  std::string owned;
  bool converted = false;
  bool unicode = false;
  Document* doc = nullptr;
  std::string family, style;
  double size = 0;
  void restore();
};
BegunText beginText(Document& doc, std::string_view text);

// The DejaVu Sans bytes compiled into the program.
std::string_view UnicodeFontBytes();

// Drawing primitives.
void cellFormat(Document& doc, std::string_view text, std::string_view border, int mode,
                std::string_view align, bool fill, double w, double h, std::string_view linkUrl);
void cell(Document& doc, std::string_view text, double w, double h);
void multiCell(Document& doc, std::string_view text, std::string_view border,
               std::string_view align, bool fill, double w, double lineHeight);
// multiCell for text that may not fit on the page: when the next line would
// cross the break line, newPage runs (adding the page and whatever heads it)
// and the text goes on at the same x.
void multiCellAcrossPages(Document& doc, std::string_view text, double w, double lineHeight,
                          const std::function<void()>& newPage);
std::vector<std::string> splitText(Document& doc, std::string_view text, double w);
// splitText's number of lines, without making them.
int lineCount(Document& doc, std::string_view text, double w);
double stringWidth(Document& doc, std::string_view text);
std::string truncateToWidth(Document& doc, std::string_view text, double w);
void textCell(Document& doc, std::string_view text, int mode, std::string_view align, double w,
              double h);
void numericCell(Document& doc, std::string_view family, std::string_view style,
                 std::string_view text, int mode, double size, double w, double h);
std::string labelledRate(Document& doc, std::string_view family, std::string_view style,
                         std::string_view label, std::string_view rate, double size, double w);
std::vector<std::string> SafeMultilines(std::string_view text);
void drawTextBlock(Document& doc, const std::vector<std::string>& lines, double x, double y,
                   double lineHeight);
// An address block at the left margin from the current line: the structured
// address when any of it is filled, else the free text; nothing when blank.
void drawAddress(Document& doc, const postal::Address& address, std::string_view freeText);
void hairline(Document& doc);
void sectionMark(Document& doc, std::string_view title);
void setTextColor(Document& doc, Color c);
void setFillColor(Document& doc, Color c);
void setDrawColor(Document& doc, Color c);
// A block of this height about to be drawn at the current y goes to a new
// page when it would cross the break line, unless it is taller than a page.
void breakBefore(Document& doc, double blockHeight);

// Page furniture.
std::pair<double, double> LogoBox(std::string_view size);
std::string imageTypeFromPath(std::string_view path);
std::pair<double, double> drawLogo(Document& doc, std::string_view path, std::string_view size);
void drawPaymentDetails(Document& doc, std::string_view text, Color accent);
// The details' accent bar, heading and text from the current y, `block` tall.
void drawPaymentText(Document& doc, std::string_view text, Color accent, double block,
                     double width);
std::string defaultInvoiceFooter(const settings::CompanySettings& company);
void drawInvoiceFooter(Document& doc, std::string_view footerText);

// A new A4 document with the margins, page break, title, creator, alias and
// footer both layouts use, and its first page.
std::unique_ptr<Document> newDocument(const RenderContext& ctx, std::string_view title);

// The bytes, or "render pdf: %w" / "write pdf: %w". Drops the document's
// font state either way.
Result<std::string> finalize(Document& doc);

}  // namespace ledgora::pdf
