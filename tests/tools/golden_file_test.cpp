// The golden traces' check as a reviewer meets it: a changed trace fails with a diff
// of the lines that changed, a missing file fails, and KIT_UPDATE_GOLDEN=1 writes it.
#include "golden_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct DiffCase {
  const char* what;
  const char* expected;
  const char* actual;
  const char* diff;  // after the two file lines
};

const std::array kDiffs = {
    DiffCase{"a changed line", "1\n2\n3\n4\n5\n6\n7\n8\n", "1\n2\n3\n4\nfive\n6\n7\n8\n",
             "@@ -2,4 +2,4 @@\n 2\n 3\n 4\n-5\n+five\n"},
    DiffCase{"a line added, one removed further on", "a\nb\nc\nd\ne\nf\ng\nh\ni\n", "a\nnew\nb\nc\nd\ne\nf\nh\ni\n",
             "@@ -1,1 +1,2 @@\n a\n+new\n@@ -4,4 +5,3 @@\n d\n e\n f\n-g\n"},
    DiffCase{"a changed last line", "x\ny\n", "x\nz\n", "@@ -1,2 +1,2 @@\n x\n-y\n+z\n"},
};

TEST(GoldenFile, DiffShowsEachChangedLineWithItsContext) {
  for (const DiffCase& c : kDiffs) {
    EXPECT_EQ(test::firstDifference(c.expected, c.actual, "old", "new"), std::string("--- old\n+++ new\n") + c.diff)
        << c.what;
  }
}

class GoldenFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Files left by an earlier run would hide the missing-file case. The 'fresh' folder is not
    // created here, so the check itself has to make it.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  // The environment belongs to the whole process, so a value left set would reach later tests in
  // it.
  void TearDown() override { unsetenv("KIT_UPDATE_GOLDEN"); }

  // A file that cannot be opened reads as empty text, which then fails the comparison with the
  // expected trace.
  static std::string contentsOf(const fs::path& path) {
    std::ifstream in{path};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // A folder of each test's own: ctest runs them at once.
  const fs::path dir_ = fs::path{KIT_TEST_SCRATCH} /
                        ("golden_file_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  // Members are initialised in the order they are declared, so dir_ has to stay above the two
  // paths built from it.
  const fs::path golden_ = dir_ / "trace.txt";
  const fs::path fresh_ = dir_ / "fresh" / "trace.txt";
};

TEST_F(GoldenFileTest, FailsWithoutAFileOrOnADifferenceAndKeepsTheRunsTrace) {
  const ::testing::AssertionResult missing = test::matchesGoldenFile(golden_, fresh_, "1 pin PA4=1\n");
  EXPECT_FALSE(missing);
  EXPECT_EQ(contentsOf(fresh_), "1 pin PA4=1\n");

  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // next check reads it.
  std::ofstream{golden_} << "1 pin PA4=1\n2 pin PA4=0\n";
  EXPECT_TRUE(test::matchesGoldenFile(golden_, fresh_, "1 pin PA4=1\n2 pin PA4=0\n"));
  const ::testing::AssertionResult changed = test::matchesGoldenFile(golden_, fresh_, "1 pin PA4=1\n3 pin PA4=0\n");
  EXPECT_FALSE(changed);
  EXPECT_NE(std::string(changed.message()).find("-2 pin PA4=0\n+3 pin PA4=0\n"), std::string::npos)
      << changed.message();
  EXPECT_EQ(contentsOf(fresh_), "1 pin PA4=1\n3 pin PA4=0\n");
  EXPECT_EQ(contentsOf(golden_), "1 pin PA4=1\n2 pin PA4=0\n") << "the golden file is left alone";
}

TEST_F(GoldenFileTest, UpdateWritesTheGoldenFile) {
  setenv("KIT_UPDATE_GOLDEN", "1", 1);
  EXPECT_TRUE(test::matchesGoldenFile(golden_, fresh_, "4 pin PB1=1\n"));
  unsetenv("KIT_UPDATE_GOLDEN");
  EXPECT_EQ(contentsOf(golden_), "4 pin PB1=1\n");
  // With the variable unset, this call compares against the file just written.
  EXPECT_TRUE(test::matchesGoldenFile(golden_, fresh_, "4 pin PB1=1\n"));
}

}  // namespace
