#pragma once

// The PNG writer as it was earlier, kept so that the benchmark can run it beside the writer as it is:
// first the plain drawing of the whole picture saved by QImageWriter, then bands of 16 rows, each
// stone and its hole drawn in every band that either of them reaches, then the bands grown over large
// stones, all drawn and compressed one after another on the calling thread. All write through the same
// temporary file and commit as the writer.
#include <QString>

#include "export/export_settings.h"
#include "export/exporters.h"

namespace old_png_writer {

bool writeWholePicture(const ExportSettings& settings, const QString& path);

// Every stone of the list (all included), without texture.
bool writeSixteenRowBands(const ExportSettings& settings, const QString& path);

// The bands of the writer as it is, drawn and compressed one after another on the calling thread into
// one deflate stream; PNG files only. A picture of one band is that band drawn whole.
bool writeSerialBands(const ExportSettings& settings, const QString& path, WriteMode mode);

}  // namespace old_png_writer
