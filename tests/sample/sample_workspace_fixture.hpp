#pragma once
// The default workspace that the read-only checks of the sample tests share,
// generated once per test binary, and the point records of a .raw file.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "common/number_format.hpp"
#include "sample/sample_test_support.hpp"
#include "sample/sample_workspace.hpp"
#include "support/temp_dir.hpp"

namespace velmaro::sampletest {

// A workspace generated once for a test suite, from these points and seed.
// The suite's own class is a parameter, so that each suite's fixture belongs
// to one test file: in a MinGW build GoogleTest took one fixture used from
// several files for several classes and failed the suite.
template <typename TSuite, int Points, uint64_t Seed>
class GeneratedWorkspaceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir();
    TSampleOptions o;
    o.OutDir = dir_->path();
    o.Points = Points;
    o.Seed = Seed;
    ws_ = new TSampleWorkspace(GenerateSampleWorkspace(o));
  }
  static void TearDownTestSuite() {
    delete ws_;
    delete dir_;
    ws_ = nullptr;
    dir_ = nullptr;
  }
  static const TSampleProject& Full() { return ws_->Projects.at(0); }

  inline static test::TempDir* dir_ = nullptr;
  inline static TSampleWorkspace* ws_ = nullptr;
};

// The generator's defaults: 40 points, seed 1.
template <typename TSuite>
using DefaultWorkspaceTest = GeneratedWorkspaceTest<TSuite, 40, 1>;

struct GridRecord {
  std::string Name;
  double North = 0, East = 0, Elev = 0;
  std::string Code;
};

inline std::vector<GridRecord> GridRecords(const std::filesystem::path& raw) {
  static const std::regex gs(R"(^GS,PN([^,]+),N (\d+\.\d{3}),E (\d+\.\d{3}),EL (\d+\.\d{3}),--(\d+)$)");
  std::vector<GridRecord> out;
  for (const std::string& line : Lines(raw)) {
    std::smatch m;
    if (!StartsWith(line, "GS,")) continue;
    if (!std::regex_match(line, m, gs)) {
      ADD_FAILURE() << "bad point record: " << line;
      continue;
    }
    GridRecord r;
    r.Name = m[1];
    TryParseFloat(m[2].str(), r.North);
    TryParseFloat(m[3].str(), r.East);
    TryParseFloat(m[4].str(), r.Elev);
    r.Code = m[5];
    out.push_back(r);
  }
  return out;
}

}  // namespace velmaro::sampletest
