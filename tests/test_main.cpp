#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

// One QApplication for every suite; widget tests need it and the others do not mind.
int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("EGL_PLATFORM", "surfaceless", 0);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
