/*
 * Provides dialog doubles and helpers that drive a MainWindow through its slots. FakeDialogs
 * passes itself to setDialogs while it lives and records every caption, directory, filter, title
 * and message it receives. It answers file and colour requests from queues filled beforehand.
 * openPicture saves an image into a temporary directory, queues its path as the next open-file
 * answer and invokes the load slot.
 */
#include "reference/window_fixture.h"

#include <QDialog>
#include <QImage>
#include <QMetaObject>
#include <QTemporaryDir>

#include "app/main_window.h"

namespace {

template <typename T>
T takeFront(std::deque<T>& queue) {
  // An empty queue answers with a default value, an empty QString or an invalid QColor, as a
  // cancelled dialog does.
  if (queue.empty()) return T();
  T front = queue.front();
  queue.pop_front();
  return front;
}

}  // namespace

FakeDialogs::FakeDialogs() { setDialogs(this); }
FakeDialogs::~FakeDialogs() { setDialogs(nullptr); }

QString FakeDialogs::getOpenFileName(QWidget*, const QString& caption, const QString& dir,
                                     const QString& filter) {
  openCaptions << caption;
  openDirs << dir;
  openFilters << filter;
  return takeFront(openAnswers);
}

QString FakeDialogs::getSaveFileName(QWidget*, const QString& caption, const QString& dir,
                                     const QString& filter) {
  saveCaptions << caption;
  saveDefaults << dir;
  saveFilters << filter;
  return takeFront(saveAnswers);
}

QColor FakeDialogs::getColor(const QColor& initial, QWidget*, const QString& title) {
  colorTitles << title;
  colorInitials.push_back(initial);
  return takeFront(colorAnswers);
}

void FakeDialogs::critical(QWidget*, const QString& title, const QString& text) {
  messages.push_back({"critical", title, text});
}

void FakeDialogs::information(QWidget*, const QString& title, const QString& text) {
  messages.push_back({"information", title, text});
}

int FakeDialogs::exec(QDialog& dialog) {
  ++execCount;
  if (onExec) onExec(dialog);
  // Every dialog counts as accepted; onExec may set its fields first.
  return QDialog::Accepted;
}

void invokeSlot(MainWindow& window, const char* slot) {
  // The direct connection runs the slot at once on this thread, and an unknown slot name aborts
  // the run.
  const bool ok = QMetaObject::invokeMethod(&window, slot, Qt::DirectConnection);
  if (!ok) qFatal("no slot %s", slot);
}

bool openPicture(MainWindow& window, FakeDialogs& fake, const QImage& picture, const QTemporaryDir& dir,
                 const QString& name) {
  const QString path = dir.filePath(name);
  if (!picture.save(path)) return false;
  fake.openAnswers.push_back(path);
  invokeSlot(window, "onLoadImage");
  // Success means the window now holds a non-empty source image.
  return !window.sourceImage.empty();
}
