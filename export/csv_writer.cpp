/*
 * Writes the included stones as CSV text in millimetres: one header line, then one line per stone
 * that forEachIncluded yields for the mode, giving X, Y and the drawn diameter each divided by
 * pixelsPerMm. Only BySize mode adds the Type column. writeCSV passes this writer to
 * writeAndCommit, and the split-file export calls writeCsvContent directly.
 */
#include <QIODevice>
#include <QSaveFile>
#include <QString>

#include "export/exporters.h"
#include "export/writer_support.h"

using namespace export_detail;

bool export_detail::writeCsvContent(const ExportSettings& settings, QSaveFile& file, WriteMode mode) {
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return false;

  TextBuffer out(file);
  const bool bySize = mode == WriteMode::BySize;
  out << (bySize ? "X_mm,Y_mm,Diameter_mm,Type\n" : "X_mm,Y_mm,Diameter_mm\n");

  const float p = settings.pixelsPerMm;
  forEachIncluded(settings, mode, [&](const Stone& s, bool large) {
    // The same bytes as QString::asprintf("%.3f,%.3f,%.2f[,%s]") in the C locale, without building a
    // string per line.
    out.appendFixed(s.x / p, 3);
    out << ",";
    out.appendFixed(s.y / p, 3);
    out << ",";
    // The diameter is twice the visual radius: a radius of 5 px at 10 pixels per mm prints 1.00.
    out.appendFixed((s.visual_radius + s.visual_radius) / p, 2);
    if (bySize) out << (large ? ",Large_Feature" : ",Small_Filler");
    out << "\n";
  });

  out.flush();
  return true;
}

bool writeCSV(const ExportSettings& settings, const QString& path, WriteMode mode) {
  return writeAndCommit(settings, path, mode, writeCsvContent);
}
