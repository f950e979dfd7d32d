#include "cli/listed_names.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmaro {
namespace {

TEST(ListedNames, EscapeAndBack) {
  struct Case {
    std::string name;
    std::string listed;
  } cases[] = {
      {"site1", "site1"},
      {"2024/Mérés 1", "2024/Mérés 1"},
      {"-rf", "-rf"},
      {"a\tb", "a\\tb"},
      {"a\nb\r\n", "a\\nb\\r\\n"},
      {"back\\slash", "back\\\\slash"},
      {"tab\\t literally", "tab\\\\t literally"},
      {std::string("nul\0bell\a\x7F", 10), "nul\\x00bell\\x07\\x7F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listed);
    EXPECT_EQ(EscapeListedName(c.name), c.listed);
    EXPECT_EQ(UnescapeListedName(c.listed), c.name);
  }
  // Backslashes that start no sequence are kept, so a name typed as it is still matches.
  EXPECT_EQ(UnescapeListedName("C:\\x\\b\\"), "C:\\x\\b\\");
  EXPECT_EQ(UnescapeListedName("\\x4"), "\\x4");
}

}  // namespace
}  // namespace velmaro
