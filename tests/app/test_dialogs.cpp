/*
 * Checks withSuffix and the save dialog that makeSaveFileDialog builds. For the dialog it checks
 * the parent, title, save mode, single filter, default suffix and starting selection, plus the
 * file a user gets by typing a name and pressing Return. Each of the five filters, one for presets
 * and four for exports, is run through the same typed names.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "app/dialogs.h"

namespace {

struct SaveCase {
  const char* filter;
  const char* suffix;
};

// The filters of the preset and the four export commands.
const SaveCase kSaveCases[] = {
    {"Quarnel Presets (*.qnp)", "qnp"}, {"SVG Files (*.svg)", "svg"}, {"DXF Files (*.dxf)", "dxf"},
    {"PNG Files (*.png)", "png"},       {"CSV Files (*.csv)", "csv"},
};

// Types a name into the shown dialog and accepts it as the user would; returns the chosen file.
QString chooseName(QFileDialog& dialog, const QString& typed) {
  dialog.show();
  // The line edit is found by its object name. When it is missing, or when the dialog is not
  // accepted, the function returns a marker string that cannot match an expected path.
  auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
  if (!edit) return "<no file name edit>";
  edit->clear();
  QTest::keyClicks(edit, typed);
  QTest::keyClick(edit, Qt::Key_Return);
  if (dialog.result() != QDialog::Accepted) return "<not accepted>";
  return dialog.selectedFiles().value(0);
}

TEST(SaveFileSuffix, AppendedUnlessTheNameEndsWithIt) {
  struct Case {
    const char* name;
    const char* suffix;
    const char* result;
  };
  // The suffix is added unless the name already ends in a dot plus the suffix, in any letter case.
  // So "Kept.PNG" stays as it is, while "namesvg" and "design.jpg" get the suffix, and a dot in a
  // folder name does not count. An empty suffix or an empty name returns the name unchanged.
  for (const Case c :
       {Case{"Rose v1.2", "svg", "Rose v1.2.svg"}, Case{"design.jpg", "png", "design.jpg.png"},
        Case{"plain", "csv", "plain.csv"}, Case{"kept.dxf", "dxf", "kept.dxf"},
        Case{"Kept.PNG", "png", "Kept.PNG"}, Case{"/v1.2/name", "qnp", "/v1.2/name.qnp"},
        Case{"namesvg", "svg", "namesvg.svg"}, Case{"name", "", "name"}, Case{"", "svg", ""}}) {
    EXPECT_EQ(withSuffix(c.name, c.suffix).toStdString(), c.result) << c.name;
  }
}

TEST(SaveFileDialog, TheFiltersSuffixIsAddedToEveryNameThatDoesNotEndWithIt) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QWidget parent;
  for (const SaveCase& c : kSaveCases) {
    SCOPED_TRACE(c.filter);
    const QString start = dir.filePath(QString("design.") + c.suffix);
    const auto setUp = makeSaveFileDialog(&parent, "Caption", start, c.filter);
    EXPECT_EQ(setUp->parent(), &parent);
    EXPECT_EQ(setUp->windowTitle(), "Caption");
    EXPECT_EQ(setUp->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(setUp->nameFilters(), QStringList{c.filter});
    EXPECT_EQ(setUp->defaultSuffix().toStdString(), c.suffix);
    // The start path is the dialog's initial selection.
    EXPECT_EQ(setUp->selectedFiles().join(",").toStdString(), start.toStdString());

    struct Typed {
      QString name;
      QString chosen;
    };
    const QString upper = QString("Kept.") + QString(c.suffix).toUpper();
    for (const Typed& t : {Typed{"my_preset", QString("my_preset.") + c.suffix},
                           Typed{QString("kept.") + c.suffix, QString("kept.") + c.suffix},
                           Typed{upper, upper}, Typed{"Rose v1.2", QString("Rose v1.2.") + c.suffix},
                           Typed{"design.jpg", QString("design.jpg.") + c.suffix}}) {
      // A fresh dialog for each name keeps earlier typing out of each case. A name typed without a
      // folder lands in dir, the folder of the start path.
      const auto dialog = makeSaveFileDialog(&parent, "Caption", start, c.filter);
      EXPECT_EQ(chooseName(*dialog, t.name).toStdString(), dir.filePath(t.chosen).toStdString());
    }
  }
}

}  // namespace
