#pragma once
// QR codes made by libqrencode, as a square of dark and light modules for a
// drawing to place; nothing here draws.
#include <string_view>
#include <vector>

#include "base/error.h"

namespace ledgora::qrcode {

// How much of the code may be damaged and still read: 7, 15, 25 or 30 %.
enum class Correction { L, M, Q, H };

struct Matrix {
  int size = 0;               // modules per side, without the quiet zone around it
  std::vector<bool> modules;  // row after row from the top left; true is dark

  bool Dark(int x, int y) const { return modules[static_cast<size_t>(y) * size + x]; }
};

// The smallest code holding `bytes` in 8-bit mode, as they are (UTF-8 text
// stays UTF-8; no ECI header is added). Fails when there is nothing to hold
// or more than the largest code can.
Result<Matrix> Encode(std::string_view bytes, Correction correction);

}  // namespace ledgora::qrcode
