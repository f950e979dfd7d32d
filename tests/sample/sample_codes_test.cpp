/*
 * Checks that the code table is written the same way as comma-separated text and as a binary
 * table, and that both match the in-memory generators. DecodeCdb reads the binary layout on its
 * own, without the program's loader. Each decoded record is then compared with the split fields of
 * the matching text line.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/file_io.hpp"
#include "sample/sample_workspace_fixture.hpp"

namespace velmaro {
namespace {

namespace fs = std::filesystem;
using sampletest::Lines;
using sampletest::U32BE;

class SampleCodesTest : public sampletest::DefaultWorkspaceTest<SampleCodesTest> {};

// The binary table decoded by hand: records after a 128-byte header, each
// length, name length, name, code length, code, rest; length 0 ends it.
std::vector<std::pair<std::string, std::string>> DecodeCdb(std::string_view b) {
  std::vector<std::pair<std::string, std::string>> out;
  // Records start right after the 128-byte header.
  size_t pos = 128;
  // Eight bytes, the record length and the name length, must remain before a record is read; a
  // shorter tail ends the loop.
  while (pos + 8 <= b.size()) {
    const uint32_t len = U32BE(b, pos);
    if (len == 0) break;
    const uint32_t n = U32BE(b, pos + 4);
    // The code length sits after the 8-byte prefix and the name.
    const uint32_t m = U32BE(b, pos + 8 + n);
    out.emplace_back(std::string(b.substr(pos + 8, n)), std::string(b.substr(pos + 12 + n, m)));
    // The length does not count its own four bytes. For example, name "abc" with code "301" and no
    // rest gives len = 4+3+4+3 = 14, so the next record starts 18 bytes on.
    pos += 4 + len;
  }
  return out;
}

TEST_F(SampleCodesTest, CodeTablesHoldTheSameEntriesInBothFormats) {
  const auto text = Lines(ws_->Root / "Import" / "lumetra_kod_v33.txt");
  const std::string cdb = ReadFileBytes(ws_->Root / "Import" / "lumetra_kod_v33.cdb");
  EXPECT_EQ(ReadFileBytes(ws_->Root / "Import" / "lumetra_kod_v33.txt"), SampleCodeTableText());
  EXPECT_EQ(cdb, SampleCodeTableBinary());
  const auto records = DecodeCdb(cdb);
  ASSERT_EQ(records.size(), text.size());
  // A zero length in the last four bytes is the terminator.
  ASSERT_EQ(U32BE(cdb, cdb.size() - 4), 0u);
  bool check = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto fields = SplitCommaFields(text[i]);
    ASSERT_EQ(fields.size(), 2u) << text[i];
    EXPECT_EQ(fields[0], records[i].first);
    EXPECT_EQ(fields[1], records[i].second);
    // The check-code row must carry kSampleCheckCode; if that name appeared twice, the last match
    // would decide.
    if (fields[0] == "ellenorzes") check = fields[1] == std::to_string(kSampleCheckCode);
  }
  EXPECT_TRUE(check);
  // A name that contains a comma must be quoted in the text file, and SplitCommaFields must still
  // yield two fields for it.
  EXPECT_NE(ReadFileBytes(ws_->Root / "Import" / "lumetra_kod_v33.txt").find("\"Csatorna, esővíz akna\",301"),
            std::string::npos);
}

}  // namespace
}  // namespace velmaro
