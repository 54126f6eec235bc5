/*
 * Checks the About dialog that the window's showAboutDialog slot builds. FakeDialogs.onExec runs
 * while the dialog would be modal, so each test inspects or drives the live dialog from there. The
 * tests pin its parent, title, fixed 550 x 500 size, shared style sheet, rich-text labels and
 * single Close button. They also show that Close accepts and Escape rejects, and that both the
 * About menu entry and the pointing-hand banner button open the dialog.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "app/dialog_style.h"
#include "app_test_support.h"

namespace {

// Matches against the label's raw text, so markup such as "href=" can be searched for; returns the
// first match, or null when none matches.
QLabel* labelContaining(QDialog& d, const QString& text) {
  for (QLabel* l : d.findChildren<QLabel*>()) {
    if (l->text().contains(text)) return l;
  }
  return nullptr;
}

TEST(AboutDialog, FixedSizeTitleAndContent) {
  MainWindow w;
  FakeDialogs fake;
  bool inspected = false;
  // inspected proves the callback ran at all; without it every check inside the lambda could be
  // skipped silently.
  fake.onExec = [&](QDialog& d) {
    inspected = true;
    EXPECT_EQ(d.parent(), &w);
    EXPECT_EQ(d.windowTitle(), "About Quarnel");
    // A fixed size shows up as equal minimum and maximum sizes.
    EXPECT_EQ(d.minimumSize(), QSize(550, 500));
    EXPECT_EQ(d.maximumSize(), QSize(550, 500));
    EXPECT_EQ(d.styleSheet(), QString(dialogStyleSheet));

    // An ASSERT failure here returns only from the lambda, not from the test.
    QLabel* text = labelContaining(d, "Version: 1.0.0");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->textFormat(), Qt::RichText);
    EXPECT_TRUE(text->wordWrap());
    EXPECT_EQ(text->maximumHeight(), 220);
    EXPECT_EQ(text->minimumHeight(), 120);
    EXPECT_TRUE(text->text().contains("<b style='font-size: 20px; color: #007acc;'>Quarnel</b>"));
    EXPECT_TRUE(text->text().contains("Thank you for choosing Quarnel."));

    QLabel* link = labelContaining(d, "href=");
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->openExternalLinks());
    EXPECT_EQ(link->textFormat(), Qt::RichText);

    auto buttons = d.findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->text(), "Close");
    EXPECT_EQ(buttons[0]->minimumWidth(), 120);
    EXPECT_EQ(buttons[0]->maximumWidth(), 120);
  };
  invokeSlot(w, "showAboutDialog");
  EXPECT_TRUE(inspected);
  EXPECT_TRUE(w.findChildren<QDialog*>().isEmpty());  // destroyed when the slot returned
}

TEST(AboutDialog, CloseAndEscapeBothEndIt) {
  MainWindow w;
  FakeDialogs fake;
  std::vector<int> results;
  fake.onExec = [&](QDialog& d) {
    // The dialog is shown first so that the isVisible check after the click or key press proves
    // the dialog really closed.
    d.show();
    d.findChild<QPushButton*>()->click();
    EXPECT_FALSE(d.isVisible());
    results.push_back(d.result());
  };
  invokeSlot(w, "showAboutDialog");
  fake.onExec = [&](QDialog& d) {
    d.show();
    // Escape on a QDialog rejects it, so this run records Rejected while the Close button recorded
    // Accepted.
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_FALSE(d.isVisible());
    results.push_back(d.result());
  };
  invokeSlot(w, "showAboutDialog");
  EXPECT_EQ(results, (std::vector<int>{QDialog::Accepted, QDialog::Rejected}));
}

TEST(AboutDialog, MenuEntryAndBannerOpenIt) {
  MainWindow w;
  FakeDialogs fake;
  QStringList titles;
  fake.onExec = [&](QDialog& d) { titles << d.windowTitle(); };
  for (QAction* menu : w.menuBar()->actions()) {
    // Menu texts keep their & mnemonic markers, so they are compared with the markers in place.
    if (menu->text() != "&About") continue;
    for (QAction* a : menu->menu()->actions()) {
      if (a->text() == "&About Quarnel") a->trigger();
    }
  }
  for (QPushButton* b : w.findChildren<QPushButton*>()) {
    // Exactly two titles are expected, so the menu action and these clicks together must open the
    // dialog exactly twice.
    if (b->cursor().shape() == Qt::PointingHandCursor) b->click();
  }
  EXPECT_EQ(titles, (QStringList{"About Quarnel", "About Quarnel"}));
}

}  // namespace
