/*
 * Checks the text that writeSVG and exportSVG produce, either byte for byte or by the parts that
 * matter. The ExportTest fixture supplies the temporary directory through path and readAll, and
 * basicSettings builds settings from x, y, radius stones. The expected numbers show that its
 * defaults give 10 pixels per millimetre and a margin of 10. Each test writes a file and reads it
 * back, then compares the size header, viewBox, groups and circles. On failure, it checks instead
 * that nothing on disk changed.
 */
#include <QDir>

#include "tests/export/export_test_support.h"

namespace {

class SvgWriterTest : public ExportTest {};

TEST_F(SvgWriterTest, WritesTemplateWithViewBoxMarginAndSkipsRemovedStones) {
  ExportSettings s = basicSettings({{100, 50, 4}, {-100, -100, 4}, {300, 80, 4}});
  s.pixelsPerMm = 2.0f;
  ASSERT_TRUE(writeSVG(s, path("a.svg"), WriteMode::AllStones));
  // The stone at (-100, -100) is left out. The viewBox spans x 100 to 300 and y 50 to 80, widened
  // by 10 on each side, giving 90 40 220 50. At 2 pixels per mm that prints 110 by 25 mm.
  EXPECT_EQ(readAll(path("a.svg")),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"110.00mm\" height=\"25.00mm\" "
            "viewBox=\"90.00 40.00 220.00 50.00\">\n"
            "  <g id=\"STONES\" fill=\"black\" stroke=\"none\">\n"
            "    <circle cx=\"100.00\" cy=\"50.00\" r=\"4.00\" />\n"
            "    <circle cx=\"300.00\" cy=\"80.00\" r=\"4.00\" />\n"
            "  </g>\n"
            "</svg>\n");
}

TEST_F(SvgWriterTest, OneStoneGetsTwoDiametersOfViewBox) {
  ExportSettings s = basicSettings({{12.5f, 7.25f, 3}});
  s.stoneDiameterPx = 6.0f;
  s.pixelsPerMm = 4.0f;
  ASSERT_TRUE(writeSVG(s, path("one.svg"), WriteMode::AllStones));
  const QByteArray svg = readAll(path("one.svg"));
  // The margin follows stoneDiameterPx. 12.5 - 6 = 6.50 and 7.25 - 6 = 1.25, giving a 12-pixel
  // square, which at 4 pixels per mm is 3.00 mm.
  EXPECT_TRUE(svg.contains("width=\"3.00mm\" height=\"3.00mm\" viewBox=\"6.50 1.25 12.00 12.00\">\n"))
      << svg.data();
}

TEST_F(SvgWriterTest, StonesJustLeftOfThePictureAreDrawnAndNegativeYIsKept) {
  ExportSettings s = basicSettings({{0, -20, 5}, {-4, 10, 5}, {-50, 30, 5}});
  ASSERT_TRUE(writeSVG(s, path("z.svg"), WriteMode::AllStones));
  const QByteArray svg = readAll(path("z.svg"));
  EXPECT_TRUE(svg.contains("<circle cx=\"0.00\" cy=\"-20.00\" r=\"5.00\" />")) << svg.data();
  EXPECT_TRUE(svg.contains("<circle cx=\"-4.00\" cy=\"10.00\" r=\"5.00\" />")) << svg.data();
  // Only the stone at x -50 is dropped. The viewBox from x -4 to 0 and y -20 to 10, widened by 10,
  // is -14 -30 24 50.
  EXPECT_EQ(svg.count("<circle"), 2);
  EXPECT_TRUE(svg.contains("viewBox=\"-14.00 -30.00 24.00 50.00\"")) << svg.data();
}

TEST_F(SvgWriterTest, BySizeWritesLargeGroupThenSmallGroupAndVacuumHoles) {
  // Radius 7 is above 1.2 x 5, radius 6 is not (strictly greater is required).
  ExportSettings s = basicSettings({{20, 30, 6}, {40, 30, 7}, {60, 30, 5}});
  s.addVacuumHoles = true;
  s.vacuumHoleSize = 0.5f;
  ASSERT_TRUE(writeSVG(s, path("b.svg"), WriteMode::BySize));
  // The large group comes first in red, then the small one in black, then one hole ring per stone
  // whatever its group. The ring radius is 10 x 0.5 x 0.5 = 2.50, and the width of 60 pixels
  // prints 6 mm.
  EXPECT_EQ(readAll(path("b.svg")),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"6.00mm\" height=\"2.00mm\" "
            "viewBox=\"10.00 20.00 60.00 20.00\">\n"
            "  <g id=\"LARGE_STONES\" fill=\"red\" stroke=\"none\">\n"
            "    <circle cx=\"40.00\" cy=\"30.00\" r=\"7.00\" />\n"
            "  </g>\n"
            "  <g id=\"SMALL_STONES\" fill=\"black\" stroke=\"none\">\n"
            "    <circle cx=\"20.00\" cy=\"30.00\" r=\"6.00\" />\n"
            "    <circle cx=\"60.00\" cy=\"30.00\" r=\"5.00\" />\n"
            "  </g>\n"
            "  <g id=\"VACUUM_HOLES\" fill=\"none\" stroke=\"red\" stroke-width=\"1\">\n"
            "    <circle cx=\"20.00\" cy=\"30.00\" r=\"2.50\" />\n"
            "    <circle cx=\"40.00\" cy=\"30.00\" r=\"2.50\" />\n"
            "    <circle cx=\"60.00\" cy=\"30.00\" r=\"2.50\" />\n"
            "  </g>\n"
            "</svg>\n");
}

TEST_F(SvgWriterTest, BySizeKeepsAnEmptyGroup) {
  ExportSettings s = basicSettings({{20, 30, 5}});
  ASSERT_TRUE(writeSVG(s, path("e.svg"), WriteMode::BySize));
  // A group with no stones still gets its opening and closing tags, so the LARGE_STONES id is
  // present even with no large stone.
  EXPECT_TRUE(readAll(path("e.svg"))
                  .contains("  <g id=\"LARGE_STONES\" fill=\"red\" stroke=\"none\">\n"
                            "  </g>\n"
                            "  <g id=\"SMALL_STONES\""));
}

TEST_F(SvgWriterTest, VacuumHoleRadiusFallsBackToHalfMillimetre) {
  struct Case {
    float size;
    const char* radius;
  };
  // pixelsPerMm 10: the radius is 10 x size x 0.5, and 0.5 mm stands in for sizes at or below zero.
  for (const Case& c : {Case{0.5f, "2.50"}, Case{1.25f, "6.25"}, Case{0.0f, "2.50"}, Case{-2.0f, "2.50"}}) {
    ExportSettings s = basicSettings({{20, 30, 5}});
    s.addVacuumHoles = true;
    s.vacuumHoleSize = c.size;
    ASSERT_TRUE(writeSVG(s, path("h.svg"), WriteMode::AllStones));
    const QByteArray expected =
        QByteArray("stroke-width=\"1\">\n    <circle cx=\"20.00\" cy=\"30.00\" r=\"") + c.radius +
        "\" />\n  </g>\n</svg>\n";
    // Only the ending is compared, since it holds the last group: the hole ring after the single
    // circle.
    EXPECT_TRUE(readAll(path("h.svg")).endsWith(expected)) << "size " << c.size;
  }
}

TEST_F(SvgWriterTest, NoIncludedStoneFailsAndKeepsTheOldFile) {
  struct Case {
    const char* name;
    std::vector<float> stones;
    WriteMode mode;
  };
  const std::vector<Case> cases = {
      {"all removed", stoneList({{-100, -100, 5}, {-50, 10, 5}}), WriteMode::AllStones},
      {"large only without large", stoneList({{10, 10, 5}}), WriteMode::LargeOnly},
      {"small only without small", stoneList({{10, 10, 9}}), WriteMode::SmallOnly},
  };
  for (const Case& c : cases) {
    ExportSettings s = basicSettings({});
    s.stones = c.stones;
    QFile old(path("n.svg"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("previous content");
    old.close();
    EXPECT_FALSE(writeSVG(s, path("n.svg"), c.mode)) << c.name;
    EXPECT_EQ(readAll(path("n.svg")), "previous content") << c.name;
    // Hidden files are counted too, so any file left behind beside n.svg, dot-named or not, makes
    // the count more than 1.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << c.name;
    // When no file existed, a failed write must not create one.
    EXPECT_FALSE(writeSVG(s, path("new.svg"), c.mode)) << c.name;
    EXPECT_FALSE(QFile::exists(path("new.svg"))) << c.name;
  }
}

TEST_F(SvgWriterTest, SplitFilesTakeTheirViewBoxFromTheirOwnStones) {
  ExportSettings s = basicSettings({{20, 30, 9}, {100, 130, 5}, {140, 130, 5}});
  s.multiSizeMode = static_cast<int>(MultiSizeMode::SplitByFile);
  ASSERT_TRUE(exportSVG(path("d.svg"), s));
  // The first file holds only the radius-9 stone, so its viewBox is 20 ± 10 by 30 ± 10. The second
  // spans x 100 to 140 at y 130, giving 90 120 60 20.
  EXPECT_TRUE(readAll(path("d_1st.svg")).contains("viewBox=\"10.00 20.00 20.00 20.00\""));
  EXPECT_TRUE(readAll(path("d_2nd.svg")).contains("viewBox=\"90.00 120.00 60.00 20.00\""));
  EXPECT_EQ(readAll(path("d_1st.svg")).count("<circle"), 1);
  EXPECT_EQ(readAll(path("d_2nd.svg")).count("<circle"), 2);
  // A split file uses the plain STONES group id, not LARGE_STONES.
  EXPECT_TRUE(readAll(path("d_1st.svg")).contains("<g id=\"STONES\""));
}

}  // namespace
