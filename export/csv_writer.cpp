#include <QFile>
#include <QIODevice>
#include <QString>

#include "export/exporters.h"
#include "export/writer_support.h"

using namespace export_detail;

// QString::asprintf formats with the C locale's data, never the user's locale.
bool writeCSV(const ExportSettings& settings, const QString& path, WriteMode mode) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return false;

  TextBuffer out(file);
  const bool bySize = mode == WriteMode::BySize;
  out << (bySize ? "X_mm,Y_mm,Diameter_mm,Type\n" : "X_mm,Y_mm,Diameter_mm\n");

  const float p = settings.pixelsPerMm;
  const std::size_t n = stoneCount(settings);
  for (std::size_t i = 0; i < n; ++i) {
    const StoneView s = stoneAt(settings, i);
    const bool large = isLarge(settings, s.visualRadius);
    if (!isIncluded(mode, s.x, large)) continue;
    const double x = s.x / p;
    const double y = s.y / p;
    const double diameter = (s.visualRadius + s.visualRadius) / p;
    if (bySize) {
      out.appendAscii(
          QString::asprintf("%.3f,%.3f,%.2f,%s", x, y, diameter, large ? "Large_Feature" : "Small_Filler"));
    } else {
      out.appendAscii(QString::asprintf("%.3f,%.3f,%.2f", x, y, diameter));
    }
    out << "\n";
  }

  out.flush();
  file.close();
  return true;
}
