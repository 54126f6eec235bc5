/*
 * Checks the table writeCSV writes: coordinates in millimetres with three decimals and y kept as
 * is, diameters with two, a Type column only in BySize mode, and no rows for removed stones. A
 * stone is large only when its radius is strictly above 1.2 times stoneRadiusPx, worked out in
 * float.
 */
#include "tests/export/export_test_support.h"

namespace {

class CsvWriterTest : public ExportTest {};

TEST_F(CsvWriterTest, BySizeWritesTypeColumn) {
  // The stone at -100,-100 is removed. The others scale by ten, so 50,80 with radius 8 gives
  // 5.000,8.000 and a diameter of 16/10 = 1.60.
  ExportSettings s = basicSettings({{50, 80, 8}, {-100, -100, 8}, {12.5f, -3, 5}});
  ASSERT_TRUE(writeCSV(s, path("a.csv"), WriteMode::BySize));
  EXPECT_EQ(readAll(path("a.csv")),
            "X_mm,Y_mm,Diameter_mm,Type\n"
            "5.000,8.000,1.60,Large_Feature\n"
            "1.250,-0.300,1.00,Small_Filler\n");
}

TEST_F(CsvWriterTest, OtherModesWriteThreeFields) {
  struct Case {
    WriteMode mode;
    const char* body;
  };
  const Case cases[] = {
      {WriteMode::AllStones, "5.000,8.000,1.60\n1.250,-0.300,1.00\n"},
      {WriteMode::LargeOnly, "5.000,8.000,1.60\n"},
      {WriteMode::SmallOnly, "1.250,-0.300,1.00\n"},
  };
  for (const Case& c : cases) {
    ExportSettings s = basicSettings({{50, 80, 8}, {12.5f, -3, 5}});
    s.addVacuumHoles = true;  // never part of the table
    ASSERT_TRUE(writeCSV(s, path("m.csv"), c.mode));
    // Without the Type column the header has three fields; the mode is printed so a failing case
    // can be told apart.
    EXPECT_EQ(readAll(path("m.csv")), QByteArray("X_mm,Y_mm,Diameter_mm\n") + c.body)
        << static_cast<int>(c.mode);
  }
}

TEST_F(CsvWriterTest, NoIncludedStoneWritesOnlyTheHeader) {
  ASSERT_TRUE(writeCSV(basicSettings({{-100, -100, 5}}), path("e.csv"), WriteMode::BySize));
  EXPECT_EQ(readAll(path("e.csv")), "X_mm,Y_mm,Diameter_mm,Type\n");
}

TEST_F(CsvWriterTest, LargeStoneRuleUsesSinglePrecision) {
  // 1.2f x 0.5f rounds to exactly 0.6f, so a stone of that radius is not large; a double product
  // (0.59999999...) would call it large.
  ExportSettings s = basicSettings({{10, 10, 0.6f}, {20, 10, std::nextafter(0.6f, 1.0f)}});
  // The threshold is 1.2 x 0.5 = 0.6 picture pixels; with one pixel per mm the diameter is 2 x 0.6
  // = 1.20.
  s.stoneRadiusPx = 0.5f;
  s.pixelsPerMm = 1.0f;
  ASSERT_TRUE(writeCSV(s, path("p.csv"), WriteMode::BySize));
  EXPECT_EQ(readAll(path("p.csv")),
            "X_mm,Y_mm,Diameter_mm,Type\n"
            "10.000,10.000,1.20,Small_Filler\n"
            "20.000,10.000,1.20,Large_Feature\n");
}

TEST_F(CsvWriterTest, ZeroStoneRadiusMakesEveryPositiveStoneLarge) {
  ExportSettings s = basicSettings({{10, 10, 0.01f}, {20, 10, 0}});
  // The threshold becomes 0, so radius 0.01 is large and radius 0 is not; 0.02/10 prints as 0.00.
  s.stoneRadiusPx = 0.0f;
  ASSERT_TRUE(writeCSV(s, path("z.csv"), WriteMode::BySize));
  EXPECT_EQ(readAll(path("z.csv")),
            "X_mm,Y_mm,Diameter_mm,Type\n"
            "1.000,1.000,0.00,Large_Feature\n"
            "2.000,1.000,0.00,Small_Filler\n");
}

}  // namespace
