/*
 * Encodes bytes as a QR code through libqrencode and copies the result into a plain Matrix, so the
 * library's own structure is freed before the caller sees anything. Failures are sorted by errno
 * into too much data, lack of memory and the rest.
 */
#include "qrcode/qrcode.h"

#include <cerrno>
#include <memory>

#include <fmt/format.h>
#include <qrencode.h>

namespace ledgora::qrcode {
namespace {

QRecLevel level(Correction correction) {
  switch (correction) {
    case Correction::L:
      return QR_ECLEVEL_L;
    case Correction::Q:
      return QR_ECLEVEL_Q;
    case Correction::H:
      return QR_ECLEVEL_H;
    case Correction::M:
      break;
  }
  // M shares its return with values outside the enum, so the function always has an answer.
  return QR_ECLEVEL_M;
}

struct FreeCode {
  void operator()(QRcode* code) const { QRcode_free(code); }
};

}  // namespace

Result<Matrix> Encode(std::string_view bytes, Correction correction) {
  if (bytes.empty()) return Fail("a QR code needs something to hold", ErrorKind::Invalid);
  // Version 0 asks for the smallest version the data fits.
  errno = 0;
  std::unique_ptr<QRcode, FreeCode> code(QRcode_encodeData(
      static_cast<int>(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.data()), 0,
      level(correction)));
  if (!code) {
    // errno was zeroed before the call, so an old ERANGE cannot be mistaken for this one.
    if (errno == ERANGE) {
      return Fail(fmt::format("{} bytes are more than a QR code can hold", bytes.size()),
                  ErrorKind::Invalid);
    }
    return Fail(fmt::format("could not make the QR code: {}",
                            errno == ENOMEM ? "out of memory" : "libqrencode refused the text"));
  }
  Matrix matrix;
  matrix.size = code->width;
  // A code 21 modules wide needs 21 × 21 = 441 entries, in the row order that Dark relies on.
  matrix.modules.resize(static_cast<size_t>(code->width) * code->width);
  // libqrencode keeps other flags in the upper bits; the lowest is dark.
  for (size_t i = 0; i < matrix.modules.size(); ++i) matrix.modules[i] = code->data[i] & 1;
  return matrix;
}

}  // namespace ledgora::qrcode
