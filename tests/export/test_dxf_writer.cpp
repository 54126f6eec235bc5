/*
 * Checks the exact DXF text writeDXF produces: a lone ENTITIES section holding one CIRCLE per
 * included stone. Each circle is written as group codes 8 layer, 62 colour, 10 and 20 centre and
 * 40 radius, in millimetres with y negated and three decimals. Layers and colours depend on the
 * write mode, and a vacuum hole, when enabled, follows its stone.
 */
#include "tests/export/export_test_support.h"

namespace {

class DxfWriterTest : public ExportTest {};

// Spells out one CIRCLE entity line by line; the numbers are passed as strings so the expected
// formatting is written out exactly.
QByteArray circle(const char* layer, int colour, const char* x, const char* y, const char* r) {
  return QByteArray("0\nCIRCLE\n8\n") + layer + "\n62\n" + QByteArray::number(colour) + "\n10\n" + x +
         "\n20\n" + y + "\n40\n" + r + "\n";
}

const QByteArray kHead = "0\nSECTION\n2\nENTITIES\n";
const QByteArray kTail = "0\nENDSEC\n0\nEOF\n";

TEST_F(DxfWriterTest, WritesCirclesInMillimetresWithYFlipped) {
  // 50,80 with radius 5 becomes 5.000,-8.000 and 0.500; 12.5,-30 becomes 1.250,3.000 after the
  // flip; -100,-100 is dropped.
  ExportSettings s = basicSettings({{50, 80, 5}, {-100, -100, 5}, {12.5f, -30, 4}});
  ASSERT_TRUE(writeDXF(s, path("a.dxf"), WriteMode::AllStones));
  EXPECT_EQ(readAll(path("a.dxf")), kHead + circle("STONES", 7, "5.000", "-8.000", "0.500") +
                                        circle("STONES", 7, "1.250", "3.000", "0.400") + kTail);
}

TEST_F(DxfWriterTest, LayersAndColoursFollowTheMode) {
  struct Case {
    WriteMode mode;
    QByteArray body;
  };
  // Radius 7 is large (above 1.2 x 5), radius 5 small.
  const QByteArray bigStone = "10\n2.000\n20\n-1.000\n40\n0.700\n";
  const QByteArray smallStone = "10\n4.000\n20\n-1.000\n40\n0.500\n";
  // Only BySize separates layers, with large stones on colour 1 and small ones on 7; the other
  // modes put every stone on STONES with colour 7.
  const std::vector<Case> cases = {
      {WriteMode::BySize,
       "0\nCIRCLE\n8\nLARGE_STONES\n62\n1\n" + bigStone + "0\nCIRCLE\n8\nSMALL_STONES\n62\n7\n" + smallStone},
      {WriteMode::AllStones,
       "0\nCIRCLE\n8\nSTONES\n62\n7\n" + bigStone + "0\nCIRCLE\n8\nSTONES\n62\n7\n" + smallStone},
      {WriteMode::LargeOnly, "0\nCIRCLE\n8\nSTONES\n62\n7\n" + bigStone},
      {WriteMode::SmallOnly, "0\nCIRCLE\n8\nSTONES\n62\n7\n" + smallStone},
  };
  for (const Case& c : cases) {
    ExportSettings s = basicSettings({{20, 10, 7}, {40, 10, 5}});
    ASSERT_TRUE(writeDXF(s, path("m.dxf"), c.mode));
    EXPECT_EQ(readAll(path("m.dxf")), kHead + c.body + kTail) << static_cast<int>(c.mode);
  }
}

TEST_F(DxfWriterTest, VacuumHoleFollowsEachStoneWithUnscaledRadius) {
  struct Case {
    float size;
    const char* radius;
  };
  for (const Case& c :
       {Case{0.5f, "0.250"}, Case{0.0f, "0.000"}, Case{-1.0f, "-0.500"}, Case{2.0f, "1.000"}}) {
    // The second stone has y 0, and its negation is written as 0.000, not -0.000.
    ExportSettings s = basicSettings({{50, 80, 5}, {60, 0, 5}});
    s.addVacuumHoles = true;
    // The hole radius is half of vacuumHoleSize, not divided by pixels per mm, and its sign is
    // kept: -1.0 gives -0.500.
    s.vacuumHoleSize = c.size;
    ASSERT_TRUE(writeDXF(s, path("h.dxf"), WriteMode::AllStones));
    EXPECT_EQ(readAll(path("h.dxf")), kHead + circle("STONES", 7, "5.000", "-8.000", "0.500") +
                                          circle("VACUUM_HOLES", 1, "5.000", "-8.000", c.radius) +
                                          circle("STONES", 7, "6.000", "0.000", "0.500") +
                                          circle("VACUUM_HOLES", 1, "6.000", "0.000", c.radius) + kTail)
        << "size " << c.size;
  }
}

TEST_F(DxfWriterTest, NoIncludedStoneStillWritesTheSectionFrame) {
  ExportSettings s = basicSettings({{-100, -100, 5}, {-100, -100, 5}});
  ASSERT_TRUE(writeDXF(s, path("e.dxf"), WriteMode::AllStones));
  EXPECT_EQ(readAll(path("e.dxf")), kHead + kTail);
  // Radius 5 is not above 1.2 x 5, so LargeOnly has nothing to write, yet it still succeeds with
  // the frame.
  ASSERT_TRUE(writeDXF(basicSettings({{10, 10, 5}}), path("l.dxf"), WriteMode::LargeOnly));
  EXPECT_EQ(readAll(path("l.dxf")), kHead + kTail);
}

}  // namespace
