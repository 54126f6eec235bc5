#pragma once

// The picture reader as it was before pictures up to 50 megapixels opened, kept so that the benchmark
// can open pictures both ways side by side.
#include <QString>
#include <opencv2/core.hpp>

class MainWindow;

// The toolkit's default allocation limit (128 MB of decoded picture) refuses 6000 x 6000 and up, the
// orientation tag is ignored, and the decoded picture, its RGB copy and the BGR result are all held at
// once. (Only opaque pictures: the old alpha step is left out.)
cv::Mat readPictureBgrOld(const QString& path);

// The rest of File > Open as the window runs it after a successful read, with the old reader.
void openWithOldReader(MainWindow& window, const QString& path);
