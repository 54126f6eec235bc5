/*
 * Runs each format in kFormats through its exporter to check how multiSizeMode chooses one file or
 * a _1st/_2nd pair, how the pair's names are formed, and which paths and inputs fail. Further
 * tests compare the formats directly: CSV tells which stones land in which half, SVG alone rejects
 * an empty size class or an all-removed design, and every format keeps stones left of the picture
 * unless x is at or below -50.
 */
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include "tests/export/export_test_support.h"

namespace {

class DispatchTest : public ExportTest, public ::testing::WithParamInterface<Format> {
 protected:
  // Lists files and folders alike, so a stray output or a created folder shows up.
  QStringList files() const {
    return QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
  }
};

ExportSettings splitSettings() {
  // Radius 9 is large and 5 is small, so both halves of a split get a stone.
  ExportSettings s = basicSettings({{20, 30, 9}, {100, 80, 5}});
  s.multiSizeMode = static_cast<int>(MultiSizeMode::SplitByFile);
  return s;
}

TEST_P(DispatchTest, EmptyStoneListFailsWithoutCreatingAFile) {
  ExportSettings s = basicSettings({});
  // Each of modes 0 to 2 must fail on an empty stone list, and none may leave a file behind.
  for (int mode = 0; mode < 3; ++mode) {
    s.multiSizeMode = mode;
    EXPECT_FALSE(GetParam().exporter(path(QString("design") + GetParam().suffix), s));
  }
  EXPECT_TRUE(files().isEmpty()) << files().join(",").toStdString();
}

TEST_P(DispatchTest, SingleFileModesWriteExactlyThePath) {
  // 7 lies outside the 0 to 2 range looped over above and is still written as one file.
  for (int mode : {0, 1, 7}) {
    ExportSettings s = basicSettings({{20, 30, 9}, {100, 80, 5}});
    s.multiSizeMode = mode;
    const QString target = path(QString("m%1").arg(mode) + GetParam().suffix);
    EXPECT_TRUE(GetParam().exporter(target, s)) << mode;
    EXPECT_TRUE(QFileInfo(target).size() > 0) << mode;
  }
  // One file per mode, so no mode wrote a _1st/_2nd pair.
  EXPECT_EQ(files().size(), 3);
}

TEST_P(DispatchTest, SplitInsertsSuffixesBeforeTheLastFullStop) {
  // The full stop of the folder name must not be taken when the file name has its own.
  ASSERT_TRUE(QDir(dir.path()).mkdir("v1.2"));
  // The expected names are v1.2/my.design_1st plus the suffix, and the same with _2nd.
  const QString base = path("v1.2/my.design");
  ASSERT_TRUE(GetParam().exporter(base + GetParam().suffix, splitSettings()));
  EXPECT_TRUE(QFile::exists(base + "_1st" + GetParam().suffix));
  EXPECT_TRUE(QFile::exists(base + "_2nd" + GetParam().suffix));
  // Exactly the pair is written; nothing appears at the base path itself.
  EXPECT_EQ(QDir(path("v1.2")).entryList(QDir::Files).size(), 2);
}

TEST_P(DispatchTest, SplitWithoutFullStopAppendsAtTheEnd) {
  // A full stop in the temporary path would give the writer one to split at, and the test would no
  // longer test appending.
  ASSERT_FALSE(dir.path().contains('.')) << dir.path().toStdString();
  const QString base = path("plain");
  const bool ok = GetParam().exporter(base, splitSettings());
  // PNG picks its format from the suffix, so files without one cannot be saved.
  if (QString(GetParam().name) == "png") {
    EXPECT_FALSE(ok);
  } else {
    EXPECT_TRUE(ok);
    EXPECT_TRUE(QFile::exists(base + "_1st"));
    EXPECT_TRUE(QFile::exists(base + "_2nd"));
  }
}

// A file in a folder that does not exist, or a folder in place of the file, cannot be opened: the
// writer fails.
TEST_P(DispatchTest, UnopenablePathFails) {
  const ExportSettings s = basicSettings({{20, 30, 5}});
  for (const QString& target : {path(QString("missing/folder/x") + GetParam().suffix),
                                path(QString("no/dir/a") + GetParam().suffix), dir.path()}) {
    // The writer is called directly, so no mode dispatch is involved; the third target is the
    // temporary folder itself.
    EXPECT_FALSE(GetParam().writer(s, target, WriteMode::AllStones)) << target.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, DispatchTest, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

// Which stones land in which file, told by the CSV table.
TEST(DispatchModes, SplitSendsLargeStonesToFirstAndSmallToSecond) {
  QTemporaryDir dir;
  ExportSettings s = splitSettings();
  // t.csv becomes t_1st.csv with the large stone (20,30 with radius 9 gives 2.000,3.000,1.80) and
  // t_2nd.csv with the small one; neither file has a Type column.
  ASSERT_TRUE(exportCSV(dir.filePath("t.csv"), s));
  EXPECT_EQ(readAll(dir.filePath("t_1st.csv")), "X_mm,Y_mm,Diameter_mm\n2.000,3.000,1.80\n");
  EXPECT_EQ(readAll(dir.filePath("t_2nd.csv")), "X_mm,Y_mm,Diameter_mm\n10.000,8.000,1.00\n");
}

TEST(DispatchModes, SplitByLayerTellsSizesApartInOneFile) {
  QTemporaryDir dir;
  ExportSettings s = splitSettings();
  // SplitByLayer keeps one file and adds the Type column, as BySize writing does.
  s.multiSizeMode = static_cast<int>(MultiSizeMode::SplitByLayer);
  ASSERT_TRUE(exportCSV(dir.filePath("t.csv"), s));
  EXPECT_EQ(readAll(dir.filePath("t.csv")),
            "X_mm,Y_mm,Diameter_mm,Type\n2.000,3.000,1.80,Large_Feature\n10.000,8.000,1.00,Small_Filler\n");
}

TEST(DispatchModes, SplitSvgWithEmptySizeClassFailsAndWritesNeitherFile) {
  QTemporaryDir dir;
  // There is only a small stone, so the first half's size class is empty.
  ExportSettings s = basicSettings({{100, 80, 5}});
  s.multiSizeMode = static_cast<int>(MultiSizeMode::SplitByFile);
  EXPECT_FALSE(exportSVG(dir.filePath("t.svg"), s));
  EXPECT_FALSE(QFile::exists(dir.filePath("t_1st.svg")));
  EXPECT_FALSE(QFile::exists(dir.filePath("t_2nd.svg")));
  // The other formats accept an empty size class.
  EXPECT_TRUE(exportDXF(dir.filePath("t.dxf"), s));
  EXPECT_TRUE(exportCSV(dir.filePath("t.csv"), s));
  EXPECT_TRUE(exportPNG(dir.filePath("t.png"), s));
}

// Only x at or below -50 marks a removed stone; one placed just left of the picture is written by all.
TEST(DispatchModes, StonesJustLeftOfThePictureAreWrittenInEveryFormat) {
  QTemporaryDir dir;
  // -4 and -49.5 are kept and -50 is removed; in the CSV they become -0.400 and -4.950.
  const ExportSettings s = basicSettings({{-4, 40, 5}, {-50, 60, 5}, {-49.5f, 80, 5}, {100, 100, 5}});
  ASSERT_TRUE(exportSVG(dir.filePath("p.svg"), s));
  EXPECT_EQ(readAll(dir.filePath("p.svg")).count("<circle"), 3);
  ASSERT_TRUE(exportDXF(dir.filePath("p.dxf"), s));
  EXPECT_EQ(readAll(dir.filePath("p.dxf")).count("0\nCIRCLE\n"), 3);
  ASSERT_TRUE(exportCSV(dir.filePath("p.csv"), s));
  EXPECT_EQ(readAll(dir.filePath("p.csv")),
            "X_mm,Y_mm,Diameter_mm\n-0.400,4.000,1.00\n-4.950,8.000,1.00\n10.000,10.000,1.00\n");
  ASSERT_TRUE(exportPNG(dir.filePath("p.png"), s));
  const QImage png = QImage(dir.filePath("p.png")).convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(png.size(), QSize(800, 600));
  EXPECT_EQ(qAlpha(png.pixel(1, 160)), 255);  // the disc at x -4 reaches one pixel into the picture
  // Pixel row 240 is y 60 at four pixels per picture pixel, the row of the removed stone at -50,
  // so nothing is drawn there.
  EXPECT_EQ(qAlpha(png.pixel(1, 240)), 0);
}

TEST(DispatchModes, AllRemovedDesignSucceedsExceptForSvg) {
  QTemporaryDir dir;
  const ExportSettings s = basicSettings({{-100, -100, 5}, {-100, -100, 5}});
  EXPECT_FALSE(exportSVG(dir.filePath("r.svg"), s));
  // SVG fails with nothing to draw and leaves no file, while DXF and CSV write just their frame or
  // header and PNG writes a blank picture.
  EXPECT_FALSE(QFile::exists(dir.filePath("r.svg")));
  EXPECT_TRUE(exportDXF(dir.filePath("r.dxf"), s));
  EXPECT_EQ(readAll(dir.filePath("r.dxf")), "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n");
  EXPECT_TRUE(exportCSV(dir.filePath("r.csv"), s));
  EXPECT_EQ(readAll(dir.filePath("r.csv")), "X_mm,Y_mm,Diameter_mm\n");
  EXPECT_TRUE(exportPNG(dir.filePath("r.png"), s));
  QImage png(dir.filePath("r.png"));
  ASSERT_EQ(png.size(), QSize(800, 600));
  const QImage argb = png.convertToFormat(QImage::Format_ARGB32);
  bool allTransparent = true;
  // The row loop stops at the first pixel with any alpha.
  for (int y = 0; y < argb.height() && allTransparent; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = 0; x < argb.width(); ++x) allTransparent = allTransparent && qAlpha(line[x]) == 0;
  }
  EXPECT_TRUE(allTransparent);
}

}  // namespace
