#pragma once

// The PNG writer as it was earlier, kept so that the benchmark can run it beside the writer as it is:
// first the plain drawing of the whole picture saved by QImageWriter, then bands of 16 rows, each
// stone and its hole drawn in every band that either of them reaches. Both write through the same
// temporary file and commit as the writer.
#include <QString>

#include "export/export_settings.h"

namespace old_png_writer {

bool writeWholePicture(const ExportSettings& settings, const QString& path);

// Every stone of the list (all included), without texture.
bool writeSixteenRowBands(const ExportSettings& settings, const QString& path);

}  // namespace old_png_writer
