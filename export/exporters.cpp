#include "export/exporters.h"

bool exportSVG(const QString&, const ExportSettings&) { return false; }
bool exportDXF(const QString&, const ExportSettings&) { return false; }
bool exportPNG(const QString&, const ExportSettings&) { return false; }
bool exportCSV(const QString&, const ExportSettings&) { return false; }
bool writeSVG(const ExportSettings&, const QString&, WriteMode) { return false; }
bool writeDXF(const ExportSettings&, const QString&, WriteMode) { return false; }
bool writePNG(const ExportSettings&, const QString&, WriteMode) { return false; }
bool writeCSV(const ExportSettings&, const QString&, WriteMode) { return false; }
