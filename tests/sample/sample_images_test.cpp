/*
 * Walks every file in the full project's Images folder and checks it as a PNG by hand. It checks
 * the signature, each chunk's bounds and CRC, a 48 by 32 header, and exactly the chunks IHDR,
 * IDAT, IEND.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/file_io.hpp"
#include "sample/sample_workspace_fixture.hpp"

namespace velmaro {
namespace {

namespace fs = std::filesystem;
using sampletest::U32BE;

class SampleImagesTest : public sampletest::DefaultWorkspaceTest<SampleImagesTest> {};

// PNG chunks: length, type, data, CRC over type and data.
TEST_F(SampleImagesTest, ImagesAreValidPngFiles) {
  for (const auto& e : fs::directory_iterator(Full().Folder / "Images")) {
    const std::string png = ReadFileBytes(e.path());
    SCOPED_TRACE(e.path().filename().string());
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    size_t pos = 8;
    std::vector<std::string> chunks;
    // Each chunk needs at least 12 bytes for its length, type and CRC.
    while (pos + 12 <= png.size()) {
      const uint32_t len = U32BE(png, pos);
      // The data must fit in the file before its CRC is read.
      ASSERT_LE(pos + 12 + len, png.size());
      const std::string type = png.substr(pos + 4, 4);
      // This is the CRC-32 that PNG uses, computed over the type and data only, with an all-ones
      // start and a final complement.
      uint32_t crc = 0xFFFFFFFFu;
      for (size_t i = pos + 4; i < pos + 8 + len; ++i) {
        crc ^= static_cast<unsigned char>(png[i]);
        for (int k = 0; k < 8; ++k) crc = (crc & 1u) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
      }
      EXPECT_EQ(~crc, U32BE(png, pos + 8 + len)) << type;
      if (type == "IHDR") {
        // The IHDR data starts at pos+8: the width, then the height.
        EXPECT_EQ(U32BE(png, pos + 8), 48u);
        EXPECT_EQ(U32BE(png, pos + 12), 32u);
      }
      chunks.push_back(type);
      pos += 12 + len;
    }
    // The last chunk must end exactly at the end of the file.
    EXPECT_EQ(pos, png.size());
    EXPECT_EQ(chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  }
}

}  // namespace
}  // namespace velmaro
