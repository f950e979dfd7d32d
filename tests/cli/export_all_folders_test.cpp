/*
 * Checks ProjectFolderNames: names that Windows would take for one folder, once made safe, get "
 * (2)", " (3)" and so on. The name that keeps the plain folder depends on the names alone and not
 * on their order. A real name such as "árpád (2)" moves the clash on to " (3)".
 */
#include "cli/export_all_folders.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace velmaro {
namespace {

TEST(ProjectFolders, NamesDependOnTheNamesAloneAndNeverClashOnWindows) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::vector<std::string> folders;
  } cases[] = {
      {"accented capitals", {"árpád", "ÁRPÁD"}, {"árpád (2)", "ÁRPÁD"}},
      {"accented capitals, other order", {"ÁRPÁD", "árpád"}, {"ÁRPÁD", "árpád (2)"}},
      {"double acute", {"őz TÉR", "ŐZ tér"}, {"őz TÉR (2)", "ŐZ tér"}},
      {"Greek", {"Ωμέγα", "ΩΜΈΓΑ"}, {"Ωμέγα (2)", "ΩΜΈΓΑ"}},
      {"Cyrillic", {"Москва", "МОСКВА"}, {"Москва (2)", "МОСКВА"}},
      {"sharp s has no capital", {"straße", "STRASSE"}, {"straße", "STRASSE"}},
      {"dotless i is no i", {"ı", "I"}, {"ı", "I"}},
      {"a safe name keeps its own", {"2024/site", "2024_site"}, {"2024_site (2)", "2024_site"}},
      {"made safe alone", {"2024/site"}, {"2024_site"}},
      {"a real name with a number", {"árpád", "árpád (2)", "ÁRPÁD"}, {"árpád (3)", "árpád (2)", "ÁRPÁD"}},
      {"broken UTF-8", {"a\xFF", "a\xFE"}, {"a_ (2)", "a_"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ProjectFolderNames(c.names), c.folders);
    // Listed in any other order, every project keeps its folder.
    std::vector<std::string> names = c.names, folders = c.folders;
    // Both lists are reversed together, so each name still lines up with its expected folder.
    std::reverse(names.begin(), names.end());
    std::reverse(folders.begin(), folders.end());
    EXPECT_EQ(ProjectFolderNames(names), folders);
  }
}

}  // namespace
}  // namespace velmaro
