#include <string>

#include <gtest/gtest.h>

#include "packaging/packaging.h"
#include "platform/ico.h"

namespace ledgora::platform {
namespace {

// An .ico whose entries have the given width bytes; each image is one byte
// holding its index.
std::string ico(const std::vector<unsigned char>& widths) {
  // The six header bytes are three little-endian 16-bit values: 0, the type 1 and the image count.
  std::string out = {0, 0, 1, 0, static_cast<char>(widths.size()), 0};
  // Image data starts after the header and one 16-byte entry per image, at 22 for one image.
  size_t offset = 6 + 16 * widths.size();
  for (size_t i = 0; i < widths.size(); ++i) {
    std::string entry(16, '\0');
    entry[0] = static_cast<char>(widths[i]);
    entry[8] = 1;  // size
    // Only the low byte of the offset is written, so offsets must stay below 256. Four images
    // reach 6 + 64 + 3 = 73.
    entry[12] = static_cast<char>(offset + i);
    out += entry;
  }
  for (size_t i = 0; i < widths.size(); ++i) out += static_cast<char>(i);
  return out;
}

TEST(IcoTest, PrefersThirtyTwoThenSixteenThenTheFirst) {
  // The result "\2" is the index of the width 32.
  EXPECT_EQ(*ChooseIcoImage(ico({16, 24, 32, 48})), std::string(1, '\2'));
  EXPECT_EQ(*ChooseIcoImage(ico({48, 16})), std::string(1, '\1'));
  EXPECT_EQ(*ChooseIcoImage(ico({0, 48})), std::string(1, '\0')) << "0 means 256";
}

TEST(IcoTest, DamagedFilesAreReportedPrecisely) {
  // Two entries need 6 + 32 = 38 bytes, so cutting at 20 ends the file inside the first one.
  std::string truncated = ico({32, 16}).substr(0, 20);
  std::string outOfBounds = ico({32});
  // Byte 8 of the first entry is its size. It now claims 100 bytes from offset 22, where just one
  // exists.
  outOfBounds[6 + 8] = 100;
  const std::pair<std::string, std::string> cases[] = {
      {"abc", "ico data too small (3 bytes)"},
      {std::string("\0\0\2\0\1\0", 6), "not a valid .ico file"},
      {std::string("\0\0\1\0\0\0", 6), "ico contains no images"},
      {truncated, "ico ICONDIRENTRY table truncated"},
      {outOfBounds, "ico image data out of bounds"},
  };
  for (const auto& [data, message] : cases) {
    auto r = ChooseIcoImage(data);
    ASSERT_FALSE(r) << message;
    EXPECT_EQ(r.error().message, message);
  }
}

TEST(IcoTest, TheProgramIconYieldsAThirtyTwoPixelPng) {
  auto png = ChooseIcoImage(packaging::ProgramIcon());
  ASSERT_TRUE(png) << png.error().message;
  ASSERT_GT(png->size(), 24u);
  EXPECT_EQ(png->substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
  auto be32 = [&](size_t at) {
    return static_cast<unsigned char>((*png)[at]) << 24 |
           static_cast<unsigned char>((*png)[at + 1]) << 16 |
           static_cast<unsigned char>((*png)[at + 2]) << 8 |
           static_cast<unsigned char>((*png)[at + 3]);
  };
  EXPECT_EQ(be32(16), 32u);  // IHDR width
}

}  // namespace
}  // namespace ledgora::platform
