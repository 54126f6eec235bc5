/*
 * Writes the same design as SVG, DXF and CSV under a plain and a German C library and Qt default
 * locale, and requires byte-identical output each time, so no number picks up a decimal comma or
 * thousands grouping. LocaleScope sets and restores both locales. When de_DE.UTF-8 is not
 * installed, localedef compiles it into a temporary folder that setlocale then finds through
 * LOCPATH.
 */
#include <QDir>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/export/export_test_support.h"

namespace {

// Sets the process's C library locale and Qt's default locale, and puts both back afterwards.
class LocaleScope {
 public:
  LocaleScope(const char* cName, const QLocale& qtLocale, const QString& compiledLocales) {
    // A null query result is replaced by "C", so the destructor always has a name to restore.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    savedC_ = previous ? previous : "C";
    savedQt_ = QLocale();
    // active_ records only whether the C locale took effect; Qt's default is set either way.
    active_ = std::setlocale(LC_ALL, cName) != nullptr;
    if (!active_ && !compiledLocales.isEmpty()) {
      // Not installed system-wide: use the copy compiled into the test's folder.
      setenv("LOCPATH", QFile::encodeName(compiledLocales).constData(), 1);
      active_ = std::setlocale(LC_ALL, cName) != nullptr;
      // LOCPATH is needed only while setlocale loads the locale and is removed straight after.
      unsetenv("LOCPATH");
    }
    QLocale::setDefault(qtLocale);
  }
  ~LocaleScope() {
    std::setlocale(LC_ALL, savedC_.c_str());
    QLocale::setDefault(savedQt_);
  }
  bool cLocaleActive() const { return active_; }

 private:
  std::string savedC_;
  QLocale savedQt_;
  bool active_ = false;
};

// Compiles de_DE.UTF-8 into dir when the system lacks it and localedef is at hand; "" otherwise.
QString compileGermanLocale(const QTemporaryDir& dir) {
  const QString localedef = QStandardPaths::findExecutable("localedef");
  if (localedef.isEmpty()) return QString();
  QProcess p;
  // Writes the locale into a de_DE.UTF-8 folder inside dir; dir itself is what LOCPATH must name.
  p.start(localedef, {"-i", "de_DE", "-f", "UTF-8", dir.filePath("de_DE.UTF-8")});
  if (!p.waitForFinished(60000)) return QString();
  // A timeout, a failed start or a missing output folder all give an empty string, and the German
  // case then runs with Qt's locale only.
  return QDir(dir.filePath("de_DE.UTF-8")).exists() ? dir.path() : QString();
}

struct Outputs {
  QByteArray svg, dxf, csvBySize, csvAll;
};

Outputs writeAll(const QTemporaryDir& dir) {
  // Values with thousands and fractions, negative y, and holes, so that separators would show.
  ExportSettings s = basicSettings({{12345.678f, 2500.25f, 7.5f}, {987.5f, -1500.125f, 4.25f}});
  // At 1.5 pixels per mm, 12345.678 gives 8230.452 and 2500.25 gives 1666.833, negated in the DXF;
  // radius 4.25 gives a diameter of 8.5/1.5 = 5.67.
  s.pixelsPerMm = 1.5f;
  s.stoneDiameterPx = 1234.5f;
  s.addVacuumHoles = true;
  s.vacuumHoleSize = 1.25f;
  Outputs o;
  EXPECT_TRUE(writeSVG(s, dir.filePath("l.svg"), WriteMode::BySize));
  EXPECT_TRUE(writeDXF(s, dir.filePath("l.dxf"), WriteMode::BySize));
  EXPECT_TRUE(writeCSV(s, dir.filePath("b.csv"), WriteMode::BySize));
  EXPECT_TRUE(writeCSV(s, dir.filePath("a.csv"), WriteMode::AllStones));
  o.svg = readAll(dir.filePath("l.svg"));
  o.dxf = readAll(dir.filePath("l.dxf"));
  o.csvBySize = readAll(dir.filePath("b.csv"));
  o.csvAll = readAll(dir.filePath("a.csv"));
  return o;
}

TEST(ExportLocale, NumbersIgnoreTheUserLocale) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Written in whatever locale the test starts in; each case below must match it.
  const Outputs reference = writeAll(dir);
  // The reference itself uses full stops and no grouping.
  EXPECT_TRUE(reference.svg.contains("<circle cx=\"12345.68\" cy=\"2500.25\" r=\"7.50\" />"));
  EXPECT_TRUE(reference.svg.contains("width=\"9218.12mm\""));
  EXPECT_TRUE(reference.dxf.contains("10\n8230.452\n20\n-1666.833\n40\n5.000\n"));
  EXPECT_TRUE(reference.csvBySize.contains("8230.452,1666.833,10.00,Large_Feature\n"));
  EXPECT_TRUE(reference.csvAll.contains("658.333,-1000.083,5.67\n"));

  struct Case {
    const char* cName;
    QLocale qtLocale;
    bool commaDecimal;
  };
  const Case cases[] = {
      {"C.UTF-8", QLocale(QLocale::English, QLocale::UnitedStates), false},
      {"de_DE.UTF-8", QLocale(QLocale::German, QLocale::Germany), true},
  };
  QTemporaryDir localeDir;
  QString compiled;
  for (const Case& c : cases) {
    // Probing with setlocale tells whether the German locale is installed, so compiling happens
    // only where needed. The C library is then put back to "C" before LocaleScope saves it.
    if (c.commaDecimal && std::setlocale(LC_ALL, c.cName) == nullptr)
      compiled = compileGermanLocale(localeDir);
    std::setlocale(LC_ALL, "C");
    LocaleScope scope(c.cName, c.qtLocale, compiled);
    if (scope.cLocaleActive()) {
      char probe[32];
      // The C library's own formatting shows the locale took effect: German prints 1,5.
      std::snprintf(probe, sizeof probe, "%.1f", 1.5);
      EXPECT_STREQ(probe, c.commaDecimal ? "1,5" : "1.5") << c.cName;
    } else {
      std::printf("note: C library locale %s unavailable; only Qt's default locale is set\n", c.cName);
    }
    // The Qt default locale is in effect: grouping and its own decimal separator.
    EXPECT_NE(QLocale().toString(12345.5, 'f', 1), QString("12345.5")) << c.cName;
    // Overwrites the reference files in dir; reference already holds their bytes.
    const Outputs o = writeAll(dir);
    EXPECT_EQ(o.svg, reference.svg) << c.cName;
    EXPECT_EQ(o.dxf, reference.dxf) << c.cName;
    EXPECT_EQ(o.csvBySize, reference.csvBySize) << c.cName;
    EXPECT_EQ(o.csvAll, reference.csvAll) << c.cName;
  }
}

}  // namespace
