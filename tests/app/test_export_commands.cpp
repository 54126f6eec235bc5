/*
 * Tests the main window's four export commands, SVG, DXF, PNG and CSV, through the dialogs seam.
 * Fakes answer the save-file dialogs and record captions and messages, and some of them show the
 * real toolkit dialog or act like a platform one. A table of each command's slot, menu text,
 * captions and message texts drives most tests. The tests call slots by name, trigger File menu
 * actions or press buttons in the export options dialog. The files written are read back to check
 * contents, hole sizes and radii, using regular expressions, image loading or an external Python
 * reader.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "app/dialog_style.h"
#include "app_test_support.h"
#include "canvas/render_widget.h"
#include "tests/export/reader_support.h"

namespace {

// The texts of one export command: the slot invoked by name, the menu text with its mnemonic
// ampersand, the dialog caption and default name, the three message texts, and the suffix used to
// build target paths.
struct Command {
  const char* slot;
  const char* menuEntry;
  const char* caption;
  const char* defaultName;
  const char* success;
  const char* splitSuccess;
  const char* failure;
  const char* suffix;
};

// The order SVG, DXF, PNG, CSV matters: tests index this table by position and pair it with filter
// lists built in the same order.
const Command kCommands[] = {
    {"onExportSVG", "Export &SVG...", "Save Precision SVG", "design.svg",
     "Precision SVG Template Generated Successfully!",
     "Split SVG Templates (_1st & _2nd) Generated Successfully!",
     "Could not write the SVG file. Check the path and permissions.", ".svg"},
    {"onExportDXF", "Export &DXF...", "Save DXF CAD blueprint", "design.dxf",
     "DXF AutoCAD Model Generated Successfully!",
     "Split DXF Blueprints (_1st & _2nd) Generated Successfully!",
     "Could not write the DXF file. Check the path and permissions.", ".dxf"},
    {"onExportPNG", "Export &PNG...", "Save High-Res PNG Matrix", "design.png",
     "4x HD PNG Image Generated Successfully!", "Split 4x HD PNG Images Generated Successfully!",
     "Could not write the PNG file. Check the path and permissions.", ".png"},
    {"onExportCSV", "Export C&SV...", "Save Placement CSV Data", "design.csv",
     "Coordinate Map CSV Table Generated Successfully!",
     "Split CSV Coordinate Tables Generated Successfully!",
     "Could not write the CSV file. Check the path and permissions.", ".csv"},
};

// Gives an empty array when the file cannot be opened, so a missing file fails size and content
// checks instead of aborting the test.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test gets a fresh window, fake dialogs and temporary folder; SetUp stops the test when the
// folder could not be made, since every target path lies inside it.
class ExportCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }

  // 10 pixels per millimetre and 2 mm stones: radius 10, large above 12.
  void putDesign() {
    window.sourceImage = cv::Mat(60, 80, CV_8UC3, cv::Scalar::all(200));
    window.pixelsPerMm = 10.0f;
    window.stoneDiameterPx = 20.0f;
    window.stoneSizeEdit->setText("2");
    // Two stones, four floats each, at (20, 20) and (50, 30); later checks rely on there being
    // exactly two, such as two vacuum holes per file.
    window.stones = {20, 20, 10, 10, 50, 30, 14, 14};
  }

  // Lists folders as well as files, so a stray subfolder would also make the folder count as
  // non-empty.
  QStringList files() const {
    return QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
  }

  // Compares the exact action text, ampersand included, with every action under the menu bar;
  // gives nullptr when none matches, which callers assert against.
  QAction* menuAction(const QString& text) {
    for (QAction* a : window.menuBar()->findChildren<QAction*>()) {
      if (a->text() == text) return a;
    }
    return nullptr;
  }

  MainWindow window;
  FakeDialogs fake;
  QTemporaryDir dir;
};

TEST_F(ExportCommandsTest, EmptyDesignOpensNoFileDialog) {
  // With no stones each command must return before asking for a path: no caption is recorded and
  // no message is shown.
  for (const Command& c : kCommands) invokeSlot(window, c.slot);
  EXPECT_TRUE(fake.saveCaptions.isEmpty());
  EXPECT_TRUE(fake.messages.empty());
}

TEST_F(ExportCommandsTest, CancelledFileDialogWritesAndShowsNothing) {
  putDesign();
  // No save answers are queued, so each file dialog comes back cancelled; the commands must then
  // write nothing and stay silent.
  for (const Command& c : kCommands) invokeSlot(window, c.slot);
  QStringList captions, defaults;
  for (const Command& c : kCommands) {
    captions << c.caption;
    defaults << c.defaultName;
  }
  EXPECT_EQ(fake.saveCaptions, captions);
  EXPECT_EQ(fake.saveDefaults, defaults);
  EXPECT_TRUE(fake.messages.empty());
  EXPECT_TRUE(files().isEmpty());
}

TEST_F(ExportCommandsTest, SuccessAndFailureShowTheCommandsTexts) {
  putDesign();
  for (const Command& c : kCommands) {
    SCOPED_TRACE(c.slot);
    fake.messages.clear();
    const QString target = dir.filePath(QString("ok") + c.suffix);
    // Answers are used in order: the first call gets a writable path, the second a path inside a
    // folder that does not exist, which must end in the critical message.
    fake.saveAnswers = {target, dir.filePath(QString("missing/bad") + c.suffix)};
    invokeSlot(window, c.slot);
    invokeSlot(window, c.slot);
    ASSERT_EQ(fake.messages.size(), 2u);
    EXPECT_EQ(fake.messages[0].kind, "information");
    EXPECT_EQ(fake.messages[0].title, "Export Status");
    EXPECT_EQ(fake.messages[0].text, c.success);
    EXPECT_GT(readAll(target).size(), 0);
    EXPECT_EQ(fake.messages[1].kind, "critical");
    EXPECT_EQ(fake.messages[1].title, "Export Failed");
    EXPECT_EQ(fake.messages[1].text, c.failure);
  }
}

TEST_F(ExportCommandsTest, SplitOutputShowsTheSplitTexts) {
  putDesign();
  // In split-by-file mode one chosen path yields two files, named by putting _1st and _2nd before
  // the suffix: split.svg gives split_1st.svg and split_2nd.svg.
  window.multiSizeMode = static_cast<int>(MultiSizeMode::SplitByFile);
  for (const Command& c : kCommands) {
    SCOPED_TRACE(c.slot);
    fake.messages.clear();
    fake.saveAnswers = {dir.filePath(QString("split") + c.suffix)};
    invokeSlot(window, c.slot);
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_EQ(fake.messages[0].kind, "information");
    EXPECT_EQ(fake.messages[0].text, c.splitSuccess);
    EXPECT_TRUE(QFile::exists(dir.filePath(QString("split_1st") + c.suffix)));
    EXPECT_TRUE(QFile::exists(dir.filePath(QString("split_2nd") + c.suffix)));
  }
}

// Also records what the base fake leaves out: the filter and the parents of the file dialog and messages.
class RecordingDialogs : public FakeDialogs {
 public:
  // Records before forwarding, so the base fake still uses its answers and records its captions in
  // the same order.
  QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                          const QString& filter) override {
    filters << filter;
    parents.push_back(parent);
    return FakeDialogs::getSaveFileName(parent, caption, dir, filter);
  }
  void critical(QWidget* parent, const QString& title, const QString& text) override {
    parents.push_back(parent);
    FakeDialogs::critical(parent, title, text);
  }
  void information(QWidget* parent, const QString& title, const QString& text) override {
    parents.push_back(parent);
    FakeDialogs::information(parent, title, text);
  }
  QStringList filters;
  std::vector<QWidget*> parents;
};

TEST(ExportCommandsDialogs, FileDialogGetsTheFilterAndEverythingIsParentedToTheWindow) {
  MainWindow window;
  RecordingDialogs fake;
  QTemporaryDir dir;
  window.sourceImage = cv::Mat(60, 80, CV_8UC3, cv::Scalar::all(200));
  window.pixelsPerMm = 10.0f;
  window.stoneDiameterPx = 20.0f;
  window.stoneSizeEdit->setText("2");
  window.stones = {20, 20, 10, 10};
  // Same order as kCommands; each filter is expected twice because each command runs twice.
  const char* const filters[] = {"SVG Files (*.svg)", "DXF Files (*.dxf)", "PNG Files (*.png)",
                                 "CSV Files (*.csv)"};
  for (const Command& c : kCommands) {
    // The first answer succeeds and the second fails in a missing folder, so the parents of both
    // the information and the critical message are recorded.
    fake.saveAnswers = {dir.filePath(QString("f") + c.suffix), dir.filePath(QString("missing/f") + c.suffix)};
    invokeSlot(window, c.slot);
    invokeSlot(window, c.slot);
  }
  QStringList expected;
  for (const char* f : filters) expected << f << f;
  EXPECT_EQ(fake.filters, expected);
  ASSERT_EQ(fake.parents.size(), 16u);  // two file dialogs and two messages per command
  for (QWidget* parent : fake.parents) EXPECT_EQ(parent, &window);
}

// Acts on the next modal widget of type T from the event loop that shows it. One that never comes fails
// the test instead of hanging it: after five seconds the modal widget shown then is closed.
template <typename T, typename Act>
void whenModal(Act act) {
  // The timer has no parent and deletes itself once it has acted or given up; it must be armed
  // before the call that opens the modal widget, because it only fires inside that widget's event
  // loop.
  auto* timer = new QTimer;
  // Kept in a shared pointer because the lambda is copied into the connection; every timeout
  // increments the same counter.
  auto waited = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, waited, act] {
    auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
    // Keeps polling every 10 ms until a visible T is the active modal widget or 500 polls, five
    // seconds, have passed.
    if (!(modal && modal->isVisible()) && ++*waited < 500) return;
    timer->stop();
    timer->deleteLater();
    if (modal && modal->isVisible()) {
      act(modal);
    } else {
      ADD_FAILURE() << "no " << T::staticMetaObject.className() << " was shown";
      // Closing whatever modal widget is up lets the blocked exec return, so the failure is
      // reported instead of the test hanging.
      if (QWidget* other = QApplication::activeModalWidget()) other->close();
    }
  });
  timer->start(10);
}

// The default file dialog of the seam, the rest answered by the fake.
class ToolkitSaveDialog : public FakeDialogs {
 public:
  QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                          const QString& filter) override {
    // Calls the seam's own base implementations so the real toolkit file dialog is shown, while
    // messages still go to the fake's record.
    return Dialogs::getSaveFileName(parent, caption, dir, filter);
  }
  int exec(QDialog& dialog) override { return Dialogs::exec(dialog); }
};

TEST_F(ExportCommandsTest, TypedNamesWithAFullStopAreSavedInTheCommandsFormat) {
  putDesign();
  ToolkitSaveDialog toolkit;
  // The commands start the dialog at a bare default name, so in the working folder.
  struct Restore {
    // Restores the working folder in the destructor, so it comes back even when an ASSERT below
    // leaves the test early.
    QString folder = QDir::currentPath();
    ~Restore() { QDir::setCurrent(folder); }
  } restore;
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  // "design.jpg.png" exists: the dialog asks before replacing it, as it would for the name typed.
  QFile existing(dir.filePath("design.jpg.png"));
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.write("old");
  existing.close();

  struct Case {
    const Command& command;
    const char* typed;
    const char* saved;
    bool asked;
  };
  // The first four cases show that a full stop in the typed name does not stop the suffix being
  // added. The last types design.jpg for the PNG command; since design.jpg.png already exists, the
  // dialog asks before replacing it.
  const Case cases[] = {{kCommands[0], "Rose v1.2", "Rose v1.2.svg", false},
                        {kCommands[1], "Rose v1.2", "Rose v1.2.dxf", false},
                        {kCommands[2], "Rose v1.2", "Rose v1.2.png", false},
                        {kCommands[3], "Rose v1.2", "Rose v1.2.csv", false},
                        {kCommands[2], "design.jpg", "design.jpg.png", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    toolkit.messages.clear();
    QStringList questions;
    // Armed before the slot runs. The handler for the replace question is armed before Return is
    // pressed, because Return is what opens that question.
    whenModal<QFileDialog>([&](QFileDialog* fileDialog) {
      if (c.asked) {
        whenModal<QMessageBox>([&](QMessageBox* box) {
          questions << box->text();
          box->button(QMessageBox::Yes)->click();
        });
      }
      // fileNameEdit is the object name of the toolkit file dialog's name field; it is cleared
      // first because the dialog opens with the command's default name.
      auto* nameEdit = fileDialog->findChild<QLineEdit*>("fileNameEdit");
      nameEdit->clear();
      QTest::keyClicks(nameEdit, c.typed);
      QTest::keyClick(nameEdit, Qt::Key_Return);
    });
    invokeSlot(window, c.command.slot);
    ASSERT_EQ(toolkit.messages.size(), 1u);
    EXPECT_EQ(toolkit.messages[0].text, c.command.success);
    // More than three bytes, so the replaced design.jpg.png no longer holds its three-byte old
    // content.
    EXPECT_GT(readAll(dir.filePath(c.saved)).size(), 3);
    EXPECT_FALSE(QFile::exists(dir.filePath(c.typed)));
    EXPECT_EQ(questions.size(), c.asked ? 1 : 0);
  }
  // 320 by 240 is four times the 80 by 60 source picture.
  EXPECT_EQ(QImageReader(dir.filePath("design.jpg.png")).format(), "png");
  EXPECT_EQ(QImage(dir.filePath("design.jpg.png")).size(), QSize(320, 240));
}

// Stands in for a platform's own save dialog: it hands back the typed name as it is, without the toolkit
// dialog's own checks. A name with a full stop stays without the suffix in the toolkit's selection too.
class PlatformSaveDialog : public FakeDialogs {
 public:
  QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                          const QString& filter) override {
    // Uses the seam's base getSaveFileName, whose file dialog reaches exec below, where it is
    // counted and answered.
    return Dialogs::getSaveFileName(parent, caption, dir, filter);
  }
  // Any dialog other than a file dialog goes to the fake's exec. A file dialog gets the next typed
  // name inside folder; with none left it is rejected, which is how a case ends in cancel.
  int exec(QDialog& dialog) override {
    auto* fileDialog = qobject_cast<QFileDialog*>(&dialog);
    if (!fileDialog) return FakeDialogs::exec(dialog);
    ++fileDialogRuns;
    if (typed.empty()) return QDialog::Rejected;
    fileDialog->selectFile(folder + "/" + typed.front());
    typed.pop_front();
    return QDialog::Accepted;
  }
  // Checks that the question has a parent, records title and text joined by " | ", and answers
  // from the queue, with No once the queue is empty.
  bool warningQuestion(QWidget* parent, const QString& title, const QString& text) override {
    EXPECT_NE(parent, nullptr);
    questions << title + " | " + text;
    if (answers.empty()) return false;
    const bool yes = answers.front();
    answers.pop_front();
    return yes;
  }

  QString folder;
  std::deque<QString> typed;  // one name for each run of the file dialog; none left cancels it
  std::deque<bool> answers;   // Yes or No to each replace question
  QStringList questions;
  int fileDialogRuns = 0;
};

TEST_F(ExportCommandsTest, SuffixAddedAfterThePlatformsDialogAsksBeforeReplacing) {
  putDesign();
  PlatformSaveDialog platform;
  platform.folder = dir.path();
  const QString existing = dir.filePath("Rose v1.2.svg");
  const QString question = "Save Precision SVG | Rose v1.2.svg already exists.\nDo you want to replace it?";
  struct Case {
    const char* what;
    std::vector<QString> typed;
    std::vector<bool> answers;
    int fileDialogRuns;
    bool asked;
    const char* saved;  // nullptr: nothing saved
  };
  // In the first case, Rose v1.2 becomes Rose v1.2.svg, which exists, so the question is asked. No
  // reopens the file dialog, which has no name left and is rejected: two runs and nothing saved.
  // In the last case the suffix is typed, so the command itself asks nothing.
  const Case cases[] = {
      {"No, then cancel", {"Rose v1.2"}, {false}, 2, true, nullptr},
      {"No, then another name", {"Rose v1.2", "Tulip v2.0"}, {false}, 2, true, "Tulip v2.0.svg"},
      {"Yes", {"Rose v1.2"}, {true}, 1, true, "Rose v1.2.svg"},
      {"a new file", {"Lily v1.1"}, {}, 1, false, "Lily v1.1.svg"},
      {"the suffix typed, so asked by the platform", {"Rose v1.2.svg"}, {}, 1, false, "Rose v1.2.svg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from a folder holding only the old Rose v1.2.svg, so files saved by
    // earlier cases cannot change the questions.
    for (const QString& f : files()) QFile::remove(dir.filePath(f));
    QFile old(existing);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old design");
    old.close();
    platform.typed.assign(c.typed.begin(), c.typed.end());
    platform.answers.assign(c.answers.begin(), c.answers.end());
    platform.questions.clear();
    platform.messages.clear();
    platform.fileDialogRuns = 0;

    invokeSlot(window, "onExportSVG");
    EXPECT_EQ(platform.fileDialogRuns, c.fileDialogRuns);
    EXPECT_EQ(platform.questions, c.asked ? QStringList{question} : QStringList{});
    if (c.saved) {
      ASSERT_EQ(platform.messages.size(), 1u);
      EXPECT_EQ(platform.messages[0].text, "Precision SVG Template Generated Successfully!");
      EXPECT_TRUE(readAll(dir.filePath(c.saved)).startsWith("<?xml")) << c.saved;
    } else {
      EXPECT_TRUE(platform.messages.empty());
    }
    // A QString built from a null pointer is null, so cases that save nothing also check that the
    // old file is untouched.
    if (QString(c.saved) != "Rose v1.2.svg") {
      EXPECT_EQ(readAll(existing), "old design");
    }
    // The typed name without the suffix must never be written, whatever was answered.
    EXPECT_FALSE(QFile::exists(dir.filePath("Rose v1.2")));
  }
}

// The question the seam asks by default is the toolkit save dialog's own: title, text, buttons, icon.
TEST(SaveFileReplaceQuestion, IsTheOneTheToolkitsDialogAsks) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString existing = dir.filePath("design.svg");
  QFile old(existing);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old");
  old.close();
  QWidget parent;

  // Holds every visible property of a question box, so the seam's box can be compared with the
  // toolkit's field by field.
  struct Box {
    QString title, text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
  };
  // Makes a whenModal handler that records the box into seen, by reference, then clicks the given
  // button; each Box is declared before its handler is armed and outlives the modal.
  const auto answer = [](Box& seen, QMessageBox::StandardButton button) {
    return [&seen, button](QMessageBox* box) {
      seen = {box->windowTitle(), box->text(), box->standardButtons(),
              box->standardButton(box->defaultButton()), box->icon()};
      box->button(button)->click();
    };
  };

  Box toolkit;
  // Runs the toolkit's own dialog on an existing name to capture the replace question it asks.
  const auto dialog =
      makeSaveFileDialog(&parent, "Save Precision SVG", dir.filePath("x.svg"), "SVG Files (*.svg)");
  whenModal<QFileDialog>([&](QFileDialog* shown) {
    whenModal<QMessageBox>(answer(toolkit, QMessageBox::No));
    auto* nameEdit = shown->findChild<QLineEdit*>("fileNameEdit");
    nameEdit->clear();
    QTest::keyClicks(nameEdit, "design.svg");
    QTest::keyClick(nameEdit, Qt::Key_Return);
    shown->reject();  // No leaves the toolkit's dialog open
  });
  EXPECT_EQ(dialog->exec(), QDialog::Rejected);
  EXPECT_EQ(toolkit.title, "Save Precision SVG");
  EXPECT_EQ(toolkit.text, replaceQuestion(existing));

  Dialogs seam;
  // Both answers are tried: warningQuestion returns true only for Yes, and the box it shows must
  // match the toolkit's in every recorded property.
  for (const QMessageBox::StandardButton button : {QMessageBox::No, QMessageBox::Yes}) {
    Box ours;
    whenModal<QMessageBox>(answer(ours, button));
    EXPECT_EQ(seam.warningQuestion(&parent, "Save Precision SVG", replaceQuestion(existing)),
              button == QMessageBox::Yes);
    EXPECT_EQ(ours.title, toolkit.title);
    EXPECT_EQ(ours.text, toolkit.text);
    EXPECT_EQ(ours.buttons, toolkit.buttons);
    EXPECT_EQ(ours.defaultButton, toolkit.defaultButton);
    EXPECT_EQ(ours.icon, toolkit.icon);
  }
  EXPECT_EQ(toolkit.buttons, QMessageBox::Yes | QMessageBox::No);
  // Neither dialog wrote anything, so the old content stays.
  EXPECT_EQ(readAll(existing), "old");
}

TEST_F(ExportCommandsTest, FileMenuEntriesRunTheCommands) {
  putDesign();
  for (const Command& c : kCommands) {
    QAction* action = menuAction(c.menuEntry);
    ASSERT_NE(action, nullptr) << c.menuEntry;
    action->trigger();
  }
  // No answers are queued, so each command stops at its file dialog; four recorded captions show
  // that every menu entry reached a command.
  EXPECT_EQ(fake.saveCaptions.size(), 4);
}

TEST_F(ExportCommandsTest, SettingsComeFromTheWindowAndTheCanvas) {
  putDesign();
  window.stoneSizeEdit->setText("2.5");
  window.pixelsPerMm = 4.0f;
  window.stoneDiameterPx = 9.0f;  // as last computed, not recomputed from the edit
  window.addVacuumHoles = true;
  window.vacuumHoleSize = 0.75f;
  window.multiSizeMode = static_cast<int>(MultiSizeMode::SplitByLayer);
  QImage texture(8, 8, QImage::Format_ARGB32);
  texture.fill(Qt::magenta);
  window.renderWidget->setTexture(texture);
  window.renderWidget->setSmallColor(QColor(1, 2, 3));
  window.renderWidget->setLargeColor(QColor(4, 5, 6));

  // The radius comes from the edit, not from stoneDiameterPx: 2.5 mm at 4 pixels per mm is 10
  // pixels across, so the radius is 5, while the diameter field stays 9.
  const ExportSettings s = window.buildExportSettings();
  EXPECT_EQ(s.stones, window.stones);
  EXPECT_EQ(s.pixelsPerMm, 4.0f);
  EXPECT_EQ(s.stoneDiameterPx, 9.0f);
  EXPECT_EQ(s.stoneRadiusPx, 5.0f);
  EXPECT_TRUE(s.addVacuumHoles);
  EXPECT_EQ(s.vacuumHoleSize, 0.75f);
  EXPECT_EQ(s.multiSizeMode, static_cast<int>(MultiSizeMode::SplitByLayer));
  // Width and height are the source picture's columns and rows, 80 and 60.
  EXPECT_EQ(s.imageWidth, 80);
  EXPECT_EQ(s.imageHeight, 60);
  EXPECT_EQ(s.hasTexture, window.renderWidget->hasTexture);
  EXPECT_EQ(s.texture, window.renderWidget->texture);
  EXPECT_EQ(s.smallColor, QColor(1, 2, 3));
  EXPECT_EQ(s.largeColor, QColor(4, 5, 6));

  // The edit is read on every call; a text that is no number gives radius 0.
  window.stoneSizeEdit->setText("abc");
  EXPECT_EQ(window.buildExportSettings().stoneRadiusPx, 0.0f);
}

TEST_F(ExportCommandsTest, DialogLayoutAndItsResetOfTheMultiSizeMode) {
  // Split-by-file with no stones; showing the dialog must set the mode back to Together, which is
  // checked inside the callback and after it.
  window.multiSizeMode = static_cast<int>(MultiSizeMode::SplitByFile);
  QPointer<QDialog> seen;
  // onExec runs in place of the modal loop, so the dialog can be inspected and driven while the
  // slot is still inside its exec call.
  fake.onExec = [&](QDialog& d) {
    seen = &d;
    EXPECT_EQ(d.parent(), &window);
    EXPECT_EQ(d.windowTitle(), "Export Configuration Options");
    EXPECT_EQ(d.minimumSize(), QSize(460, 400));
    EXPECT_EQ(d.styleSheet(), QString(dialogStyleSheet));
    auto* layout = qobject_cast<QVBoxLayout*>(d.layout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->contentsMargins(), QMargins(18, 18, 18, 18));
    EXPECT_EQ(layout->spacing(), 14);

    // Three groups, then the close button, top to bottom.
    ASSERT_EQ(layout->count(), 4);
    QStringList titles;
    for (int i = 0; i < 3; ++i) titles << qobject_cast<QGroupBox*>(layout->itemAt(i)->widget())->title();
    EXPECT_EQ(titles,
              (QStringList{"Manufacturing Setup", "Multi-Size Export Handling (Disabled: No Large Stones)",
                           "Export Target Formats"}));
    auto* close = qobject_cast<QPushButton*>(layout->itemAt(3)->widget());
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), "Close Menu");
    EXPECT_EQ(close->minimumHeight(), 30);

    auto* check = d.findChild<QCheckBox*>();
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->text(), "Add Vacuum Holes");
    EXPECT_FALSE(check->isChecked());
    auto* edit = d.findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "0.5");
    EXPECT_EQ(edit->minimumWidth(), 65);
    EXPECT_EQ(edit->maximumWidth(), 65);
    // With no validator any text can be typed; what the text means is decided when it is
    // confirmed, as later tests show.
    EXPECT_EQ(edit->validator(), nullptr);

    // Manufacturing Setup, left to right: check box, stretch, "Hole Size:", edit, "mm".
    auto* setup = qobject_cast<QHBoxLayout*>(qobject_cast<QGroupBox*>(layout->itemAt(0)->widget())->layout());
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->contentsMargins(), QMargins(12, 16, 12, 12));
    ASSERT_EQ(setup->count(), 5);
    EXPECT_EQ(setup->itemAt(0)->widget(), check);
    EXPECT_NE(setup->itemAt(1)->spacerItem(), nullptr);
    auto* holeLabel = qobject_cast<QLabel*>(setup->itemAt(2)->widget());
    ASSERT_NE(holeLabel, nullptr);
    EXPECT_EQ(holeLabel->text(), "Hole Size:");
    EXPECT_EQ(setup->itemAt(3)->widget(), edit);
    auto* mmLabel = qobject_cast<QLabel*>(setup->itemAt(4)->widget());
    ASSERT_NE(mmLabel, nullptr);
    EXPECT_EQ(mmLabel->text(), "mm");

    auto* combo = d.findChild<QComboBox*>();
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), "Export Together (Single Layer)");
    EXPECT_EQ(combo->itemText(1), "Split by Color / Layer (Single File)");
    EXPECT_EQ(combo->itemText(2), "Split by File (_1st, _2nd)");
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_FALSE(combo->isEnabled());
    EXPECT_EQ(window.multiSizeMode, static_cast<int>(MultiSizeMode::Together));
    auto* multi = qobject_cast<QVBoxLayout*>(qobject_cast<QGroupBox*>(layout->itemAt(1)->widget())->layout());
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(multi->contentsMargins(), QMargins(12, 16, 12, 12));
    ASSERT_EQ(multi->count(), 1);
    EXPECT_EQ(multi->itemAt(0)->widget(), combo);

    auto* grid = d.findChild<QGridLayout*>();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->contentsMargins(), QMargins(12, 18, 12, 12));
    EXPECT_EQ(grid->spacing(), 10);
    const char* texts[2][2] = {{"Export SVG", "Export DXF"}, {"Export PNG (4x)", "Export CSV"}};
    for (int row = 0; row < 2; ++row) {
      for (int column = 0; column < 2; ++column) {
        auto* b = qobject_cast<QPushButton*>(grid->itemAtPosition(row, column)->widget());
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), texts[row][column]);
      }
    }

    // Shown first so that Close has a visible dialog to hide; Close must accept the dialog, not
    // reject it.
    d.show();
    close->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Accepted);
  };
  invokeSlot(window, "showExportDialog");
  EXPECT_EQ(fake.execCount, 1);
  // QPointer turns null when its dialog is deleted, which shows the dialog does not outlive the
  // slot.
  EXPECT_TRUE(seen.isNull());  // destroyed when the slot returned
  EXPECT_EQ(window.multiSizeMode, static_cast<int>(MultiSizeMode::Together));
}

TEST_F(ExportCommandsTest, DialogOptionsReachALaterFileMenuExport) {
  putDesign();
  fake.onExec = [&](QDialog& d) {
    d.findChild<QCheckBox*>()->click();
    QLineEdit* edit = d.findChild<QLineEdit*>();
    edit->selectAll();
    QTest::keyClicks(edit, "1,25");  // a comma is the decimal point too
    d.findChild<QPushButton*>("closeMenuButton")->click();
  };
  invokeSlot(window, "showExportDialog");
  EXPECT_TRUE(window.addVacuumHoles);
  EXPECT_EQ(window.vacuumHoleSize, 1.25f);

  fake.saveAnswers = {dir.filePath("later.dxf")};
  menuAction("Export &DXF...")->trigger();
  const QByteArray dxf = readAll(dir.filePath("later.dxf"));
  // Two stones give two hole circles. The expected entry is the stone at pixel (20, 20): 20 / 10 =
  // 2.000 mm, y negated to -2.000, and group code 40 holds the radius 1.25 / 2 = 0.625 mm.
  EXPECT_EQ(dxf.count("8\nVACUUM_HOLES\n"), 2);
  EXPECT_TRUE(dxf.contains("8\nVACUUM_HOLES\n62\n1\n10\n2.000\n20\n-2.000\n40\n0.625\n"));

  // Reopening shows what was set; letters keep it.
  fake.onExec = [&](QDialog& d) {
    EXPECT_TRUE(d.findChild<QCheckBox*>()->isChecked());
    QLineEdit* edit = d.findChild<QLineEdit*>();
    // Shows the stored 1.25 with a full stop, not the comma typed earlier.
    EXPECT_EQ(edit->text(), "1.25");
    edit->selectAll();
    QTest::keyClicks(edit, "abc");
  };
  // This callback returns without pressing Close, and the letters are no number, so the size stays
  // 1.25.
  invokeSlot(window, "showExportDialog");
  EXPECT_EQ(window.vacuumHoleSize, 1.25f);
  fake.onExec = [&](QDialog& d) {
    EXPECT_EQ(d.findChild<QLineEdit*>()->text(), "1.25");
    d.findChild<QCheckBox*>()->click();
  };
  // Unchecking the box reaches the window without Close being pressed.
  invokeSlot(window, "showExportDialog");
  EXPECT_FALSE(window.addVacuumHoles);
}

// Whatever is typed as the hole size, the files read back by independent readers hold only finite,
// non-negative radii: text that is no finite positive number keeps the size before (0.8 mm).
TEST_F(ExportCommandsTest, TypedHoleSizesNeverGiveNonFiniteOrNegativeRadii) {
  if (!pythonHas("ezdxf")) GTEST_SKIP() << "python3-ezdxf not installed";
  putDesign();
  struct Case {
    const char* typed;
    float size;        // the hole size it sets
    float svgRadius;   // picture pixels: 10 per mm
    double dxfRadius;  // millimetres
  };
  // Each case starts from 0.8 mm. Empty text, text that is no number, infinities, 1e39 beyond
  // float range, zero and negatives all keep 0.8: the SVG radius is 0.8 * 10 / 2 = 4 picture
  // pixels and the DXF radius 0.8 / 2 = 0.4 mm.
  const Case cases[] = {
      {"", 0.8f, 4.0f, 0.4},
      {"abc", 0.8f, 4.0f, 0.4},
      {"nan", 0.8f, 4.0f, 0.4},
      {"inf", 0.8f, 4.0f, 0.4},
      {"-inf", 0.8f, 4.0f, 0.4},
      {"1e39", 0.8f, 4.0f, 0.4},
      {"-3", 0.8f, 4.0f, 0.4},
      {"0", 0.8f, 4.0f, 0.4},
      {"0.5", 0.5f, 2.5f, 0.25},
      {"1.2", 1.2f, 6.0f, 0.6},
      // Finite, but its radius in picture pixels overflows: the SVG draws 0.5 mm in its place.
      {"1e38", 1e38f, 2.5f, 5e37},
  };
  QStringList files;
  for (const Case& c : cases) {
    window.vacuumHoleSize = 0.8f;
    // Makes sure the box is checked, empties the field with Backspace and types the case text; the
    // text must appear unchanged, so nothing is filtered while typing.
    fake.onExec = [&](QDialog& d) {
      auto* check = d.findChild<QCheckBox*>();
      if (!check->isChecked()) check->click();
      auto* edit = d.findChild<QLineEdit*>();
      edit->selectAll();
      QTest::keyClick(edit, Qt::Key_Backspace);
      QTest::keyClicks(edit, c.typed);
      EXPECT_EQ(edit->text(), c.typed);
      d.findChild<QPushButton*>("closeMenuButton")->click();
    };
    invokeSlot(window, "showExportDialog");
    EXPECT_EQ(window.vacuumHoleSize, c.size) << c.typed;
    // Each case adds two paths, so files.size() / 2 is the case index, giving hole0 to hole10.
    const QString base = dir.filePath(QString("hole%1").arg(files.size() / 2));
    files << base + ".svg" << base + ".dxf";
    fake.saveAnswers = {base + ".svg", base + ".dxf"};
    invokeSlot(window, "onExportSVG");
    invokeSlot(window, "onExportDXF");
  }
  // Every export, the overflowing size included, must end in the success message.
  for (const auto& m : fake.messages) EXPECT_EQ(m.kind, "information") << m.text.toStdString();

  // Every circle's radius as the readers see it, as text, so that inf and nan survive the trip.
  const char* script = R"(
import json, sys, ezdxf
import xml.etree.ElementTree as ET
ns = "{http://www.w3.org/2000/svg}"
out = []
for svg, dxf in zip(sys.argv[1::2], sys.argv[2::2]):
    groups = [[g.get("id"), c.get("r")] for g in ET.parse(svg).getroot().iter(ns + "g")
              for c in g.iter(ns + "circle")]
    circles = [[e.dxf.layer, repr(float(e.dxf.radius))] for e in ezdxf.readfile(dxf).modelspace()
               if e.dxftype() == "CIRCLE"]
    out.append({"svg": groups, "dxf": circles})
print(json.dumps(out))
)";
  // Paths are passed as SVG, DXF pairs in case order, which the script splits with argv[1::2] and
  // argv[2::2].
  const RunResult r = run(kSystemPython, QStringList{"-c", script} + files);
  ASSERT_TRUE(r.finished && r.exitCode == 0) << r.err.toStdString();
  const QJsonArray results = QJsonDocument::fromJson(r.out).array();
  ASSERT_EQ(results.size(), static_cast<qsizetype>(std::size(cases)));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.typed);
    for (const char* format : {"svg", "dxf"}) {
      int holes = 0;
      for (const QJsonValue& v : results[i].toObject()[format].toArray()) {
        const QString text = v.toArray()[1].toString();
        bool ok = false;
        const double radius = text.toDouble(&ok);
        // Every circle, stone or hole, must have a finite, non-negative radius; only those in the
        // VACUUM_HOLES group or layer are counted and compared.
        EXPECT_TRUE(ok && std::isfinite(radius) && radius >= 0) << format << " r=" << text.toStdString();
        if (v.toArray()[0].toString() != "VACUUM_HOLES") continue;
        ++holes;
        const double expected = QString(format) == "svg" ? c.svgRadius : c.dxfRadius;
        // The tolerance grows with the value, so 5e37 may be off by about 5e31, while small radii
        // must match within about 0.001.
        EXPECT_NEAR(radius, expected, 1e-6 * expected + 0.001) << format;
      }
      EXPECT_EQ(holes, 2) << format;
    }
  }
}

// The radius of the red vacuum-hole ring round a stone centre, outer edge, in picture pixels, from the
// 4x picture's row through the centre; -1 when that row has no red pixel near it.
double ringRadiusPx(const QImage& png, QPointF centre, double reach) {
  // Uses the row through the centre in the 4x image and scans reach picture pixels on either side;
  // centre (20, 20) with reach 9 scans x 44 to 115 on row 80.
  const int y = static_cast<int>(centre.y() * 4);
  double farthest = -1;
  for (int x = static_cast<int>((centre.x() - reach) * 4); x < (centre.x() + reach) * 4; ++x) {
    const QColor c = png.pixelColor(x, y);
    if (c.red() > 200 && c.green() < 80 && c.blue() < 80) {
      // Measured from the middle of pixel x to the centre, then scaled back to picture pixels; the
      // largest such distance is the ring's outer edge.
      farthest = std::max(farthest, std::abs(x + 0.5 - centre.x() * 4) / 4);
    }
  }
  return farthest;
}

// The radius of the first vacuum-hole circle of a DXF file, in millimetres; -1 without one.
double dxfHoleRadius(const QByteArray& dxf) {
  // Compiled once. Captures the group code 40 value of the first colour-1 circle on layer
  // VACUUM_HOLES, whatever its centre.
  static const QRegularExpression hole("8\nVACUUM_HOLES\n62\n1\n10\n[^\n]*\n20\n[^\n]*\n40\n([^\n]*)\n");
  const QRegularExpressionMatch m = hole.match(QString::fromUtf8(dxf));
  return m.hasMatch() ? m.captured(1).toDouble() : -1.0;
}

// A key to press as Enter; name becomes the test name suffix through the instantiation below.
struct EnterKey {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
};

class HoleSizeEnter : public ExportCommandsTest, public ::testing::WithParamInterface<EnterKey> {};

// As the user sees the dialog: Enter, the main one or the keypad's, confirms the hole size and presses no
// format button, and the field shows the size that the files are then written with, the one before for
// text that is no positive number.
TEST_P(HoleSizeEnter, ConfirmsTheHoleSizeThatTheFieldShows) {
  putDesign();
  struct Case {
    const char* typed;
    const char* shown;
    double holeMm;
  };
  // The cases run in order in one open dialog, each starting from the size the last one left. abc
  // shows the 0.5 already there, 0 and -1 fall back to 0.8, 1,2 is kept as typed and means 1.2,
  // and empty text then shows 1.2.
  const Case cases[] = {{"abc", "0.5", 0.5}, {"0.8", "0.8", 0.8}, {"0", "0.8", 0.8},
                        {"-1", "0.8", 0.8},  {"1,2", "1,2", 1.2}, {"", "1.2", 1.2}};
  fake.onExec = [&](QDialog& d) {
    d.show();
    // Waits until the dialog is on screen before sending it clicks and key presses.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    d.findChild<QCheckBox*>("vacuumHolesCheck")->click();
    auto* edit = d.findChild<QLineEdit*>("holeSizeEdit");
    ASSERT_NE(edit, nullptr);
    int exports = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.typed);
      QTest::mouseClick(edit, Qt::LeftButton);
      QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(edit, Qt::Key_Backspace);
      QTest::keyClicks(edit, c.typed);
      QTest::keyClick(edit, GetParam().key, GetParam().modifiers);
      // Enter must only confirm the text: no save dialog may open, so the caption count stays at
      // two per earlier case.
      EXPECT_EQ(fake.saveCaptions.size(), 2 * exports) << "Enter pressed a format button";
      EXPECT_TRUE(d.isVisible());
      EXPECT_EQ(edit->text(), c.shown);

      const QString base = dir.filePath(QString("holes%1").arg(exports++));
      fake.saveAnswers = {base + ".dxf", base + ".png"};
      QTest::mouseClick(d.findChild<QPushButton*>("exportDxfButton"), Qt::LeftButton);
      QTest::mouseClick(d.findChild<QPushButton*>("exportPngButton"), Qt::LeftButton);
      // The DXF radius is half the hole size in millimetres, 0.8 giving 0.4. The PNG ring's outer
      // edge is that radius in picture pixels plus half the pen: 4 + 0.5 = 4.5.
      EXPECT_NEAR(dxfHoleRadius(readAll(base + ".dxf")), c.holeMm / 2, 1e-3);
      // Ten picture pixels per millimetre; the ring's pen is one picture pixel wide.
      EXPECT_NEAR(ringRadiusPx(QImage(base + ".png"), {20, 20}, 9), c.holeMm * 10 / 2 + 0.5, 0.3);
      EXPECT_EQ(edit->text(), c.shown);
    }
  };
  invokeSlot(window, "showExportDialog");
  EXPECT_EQ(fake.execCount, 1);
  // The last confirmed size stays with the window after the dialog closes.
  EXPECT_EQ(window.vacuumHoleSize, 1.2f);
}

INSTANTIATE_TEST_SUITE_P(Keys, HoleSizeEnter,
                         ::testing::Values(EnterKey{"Return", Qt::Key_Return, Qt::NoModifier},
                                           EnterKey{"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExportCommandsTest, FormatButtonsExportWhileTheDialogStaysOpen) {
  putDesign();
  // Answers are used in button order; the CSV path lies in a missing folder, so the fourth export
  // fails while the first three succeed.
  fake.saveAnswers = {dir.filePath("a.svg"), dir.filePath("a.dxf"), dir.filePath("a.png"),
                      dir.filePath("missing/a.csv")};
  fake.onExec = [&](QDialog& d) {
    d.show();
    for (const char* name : {"exportSvgButton", "exportDxfButton", "exportPngButton", "exportCsvButton"}) {
      auto* b = d.findChild<QPushButton*>(name);
      ASSERT_NE(b, nullptr) << name;
      b->click();
      // A format button exports without closing the dialog.
      EXPECT_TRUE(d.isVisible()) << name;
    }
    ASSERT_EQ(fake.messages.size(), 4u);
    EXPECT_EQ(fake.messages[2].text, "4x HD PNG Image Generated Successfully!");
    EXPECT_EQ(fake.messages[3].kind, "critical");
    EXPECT_EQ(fake.messages[3].text, "Could not write the CSV file. Check the path and permissions.");
  };
  invokeSlot(window, "showExportDialog");
  EXPECT_EQ(fake.saveCaptions.size(), 4);
  EXPECT_TRUE(QFile::exists(dir.filePath("a.svg")));
  EXPECT_TRUE(QFile::exists(dir.filePath("a.dxf")));
  // The PNG is written at four times the 80 by 60 picture.
  EXPECT_EQ(QImage(dir.filePath("a.png")).size(), QSize(320, 240));
}

}  // namespace
