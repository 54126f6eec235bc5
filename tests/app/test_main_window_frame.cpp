/*
 * Checks the main window's frame as built by its constructor: size, timers, empty history and what
 * a new window hands to export and physics. It also covers menus, full screen, the tab pages, the
 * side panel style sheet and layout, the bottom bar, fixed button heights and the banner. Most
 * tests build their own MainWindow, and create a FakeDialogs first where a dialog would otherwise
 * open. The helpers find the tab widget, a menu entry by its exact text, and the banner as the
 * first item of the first page. WorkingFolder switches the current directory for the banner tests
 * and restores it on destruction.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app_test_support.h"
#include "canvas/render_widget.h"
#include "workflow_fixture.h"

namespace {

// Takes the first QTabWidget found under the window; the tests treat it as the side panel's tabs.
QTabWidget* tabsOf(MainWindow& window) { return window.findChild<QTabWidget*>(); }

// Matches exact texts, including the "&" mnemonic and any "\t" key suffix, and searches only the
// top-level menus. It returns null when nothing matches.
QAction* menuEntry(MainWindow& window, const QString& menuTitle, const QString& entry) {
  for (QAction* menuAction : window.menuBar()->actions()) {
    if (menuAction->text() != menuTitle || !menuAction->menu()) continue;
    for (QAction* action : menuAction->menu()->actions()) {
      if (action->text() == entry) return action;
    }
  }
  return nullptr;
}

// The banner is the first widget of the Main page.
QPushButton* bannerOf(MainWindow& window) {
  // Page 0 is a scroll area whose content layout's first item is the banner. Null is returned as
  // soon as any link in that chain is missing or of another type.
  auto* scroll = qobject_cast<QScrollArea*>(tabsOf(window)->widget(0));
  if (!scroll || !scroll->widget() || !scroll->widget()->layout()) return nullptr;
  return qobject_cast<QPushButton*>(scroll->widget()->layout()->itemAt(0)->widget());
}

// Runs the test body with a chosen working folder, so "banner.png" is looked up there.
class WorkingFolder {
 public:
  // The current path is saved before switching. The destructor restores it even when an ASSERT
  // leaves the test early, so later tests see the original folder.
  explicit WorkingFolder(const QString& path) : previous_(QDir::currentPath()) { QDir::setCurrent(path); }
  ~WorkingFolder() { QDir::setCurrent(previous_); }

 private:
  QString previous_;
};

}  // namespace

// The physics timer ticks every 16 ms, repeats, and stays stopped until simulation starts. No hold
// timer exists yet.
TEST(MainWindowFrame, GeometryTimerAndEmptyHistory) {
  MainWindow window;
  EXPECT_EQ(window.size(), QSize(1280, 800));
  EXPECT_EQ(window.minimumSize(), QSize(820, 540));
  ASSERT_NE(window.physicsTimer, nullptr);
  EXPECT_EQ(window.physicsTimer->interval(), 16);
  EXPECT_FALSE(window.physicsTimer->isActive());
  EXPECT_FALSE(window.physicsTimer->isSingleShot());
  EXPECT_EQ(window.holdTimer, nullptr);
  EXPECT_TRUE(window.undoStack.empty());
  EXPECT_TRUE(window.redoStack.empty());
}

// What a new window hands on before any picture: no stones, the export options as the dialog first
// shows them and physics parameters without inflation, nudge or active areas.
TEST(MainWindowFrame, ANewWindowHandsOnAnEmptyDesign) {
  MainWindow window;
  // With no picture, the settings carry no stones, a scale of 1 pixel per mm, a zero image size
  // and the dialog's first export options.
  const ExportSettings e = window.buildExportSettings();
  EXPECT_TRUE(e.stones.empty());
  EXPECT_FLOAT_EQ(e.pixelsPerMm, 1.0f);
  EXPECT_FALSE(e.addVacuumHoles);
  EXPECT_FLOAT_EQ(e.vacuumHoleSize, 0.5f);
  EXPECT_EQ(e.multiSizeMode, static_cast<int>(MultiSizeMode::Together));
  EXPECT_EQ(e.imageWidth, 0);
  EXPECT_EQ(e.imageHeight, 0);

  // The physics parameters start with no particles, an inflation of 1, no nudge and active mode 0.
  const Params p = window.buildPhysicsParams();
  EXPECT_FLOAT_EQ(p.gap_inflation, 1.0f);
  EXPECT_FLOAT_EQ(p.nudge, 0.0f);
  EXPECT_EQ(p.active_mode, 0u);
  EXPECT_EQ(p.n_particles, 0u);
}

// The design's list is handed on by copy: the canvas, the GPU object, an undo record and the export
// settings keep what they were handed when the design's list changes in place afterwards (as the layout
// entries rescale it), and changing any of them leaves the design's list as it was.
TEST(MainWindowFrame, HandedOnStonesAreIndependentCopies) {
  MainWindow window;
  // An 80 by 60 design is loaded so replaceStones can hand the list to the canvas and to physics.
  // The undo capture and the export settings then make two further holders.
  loadDesign(window, 80, 60, {});
  const std::vector<float> handed = stoneList({stone(10, 10), stone(30, 10), stone(10, 30), stone(30, 30)});
  window.replaceStones(handed);
  window.saveUndoState();
  const ExportSettings settings = window.buildExportSettings();
  ASSERT_EQ(window.stones, handed);

  // Changing the design's list in place must leave all four holders as they were handed.
  window.stones[0] = 50.0f;
  const std::vector<float> changed = window.stones;
  EXPECT_EQ(window.renderWidget->stones, handed);
  EXPECT_EQ(window.physics.hostStones, handed);
  EXPECT_EQ(window.undoStack.back().stones, handed);
  EXPECT_EQ(settings.stones, handed);

  // The reverse direction: changing each holder's copy must not reach the design's list.
  window.renderWidget->stones[1] = 7.0f;
  window.physics.hostStones[1] = 7.0f;
  window.undoStack.back().stones[1] = 7.0f;
  EXPECT_EQ(window.stones, changed);
}

TEST(MainWindowFrame, MenusHoldTheirEntriesWithoutShortcuts) {
  MainWindow window;
  // An empty string marks a separator. The "\t" suffix only displays the key in the entry text.
  const std::vector<std::pair<QString, QStringList>> expected = {
      {"&File",
       {"&Open Image...\tCtrl+O", "", "Export &SVG...", "Export &DXF...", "Export &PNG...", "Export C&SV...",
        "", "&Quit\tCtrl+Q"}},
      {"&Edit", {"&Undo\tCtrl+Z", "&Redo\tCtrl+Y", "", "&Invert Colors", "&Clear Masks"}},
      {"&View", {"&Full Screen\tF11"}},
      {"&About", {"&About Quarnel"}},
  };
  const QList<QAction*> menus = window.menuBar()->actions();
  ASSERT_EQ(menus.size(), static_cast<qsizetype>(expected.size()));
  for (size_t m = 0; m < expected.size(); ++m) {
    SCOPED_TRACE(expected[m].first.toStdString());
    EXPECT_EQ(menus[m]->text(), expected[m].first);
    ASSERT_NE(menus[m]->menu(), nullptr);
    const QList<QAction*> entries = menus[m]->menu()->actions();
    ASSERT_EQ(entries.size(), expected[m].second.size());
    for (qsizetype e = 0; e < entries.size(); ++e) {
      EXPECT_EQ(entries[e]->isSeparator(), expected[m].second[e].isEmpty());
      if (!entries[e]->isSeparator()) {
        EXPECT_EQ(entries[e]->text(), expected[m].second[e]);
      }
      // No entry has a shortcut bound; the key shown after "\t" is text only.
      EXPECT_TRUE(entries[e]->shortcut().isEmpty());
    }
  }
  QAction* fullScreen = menuEntry(window, "&View", "&Full Screen\tF11");
  ASSERT_NE(fullScreen, nullptr);
  EXPECT_TRUE(fullScreen->isCheckable());
  EXPECT_FALSE(fullScreen->isChecked());
}

TEST(MainWindowFrame, MenuKeysShownButNotBound) {
  FakeDialogs fake;
  MainWindow window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // With shortcuts unbound, Ctrl+O opens no dialog, so no caption is recorded, and Ctrl+Q leaves
  // the window visible.
  QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
  QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_TRUE(fake.openCaptions.isEmpty());
  EXPECT_TRUE(window.isVisible());

  // The entry itself works.
  menuEntry(window, "&File", "&Open Image...\tCtrl+O")->trigger();
  // Triggering the entry directly does run the open dialog, with its caption.
  EXPECT_EQ(fake.openCaptions, QStringList{"Open Source Blueprint"});
}

TEST(MainWindowFrame, FullScreenEntryChecksOnlyWhenItMadeTheWindowFullScreen) {
  MainWindow window;
  window.show();
  QAction* entry = menuEntry(window, "&View", "&Full Screen\tF11");
  ASSERT_NE(entry, nullptr);

  // Triggering the entry toggles full screen, and the check mark follows.
  entry->trigger();
  EXPECT_TRUE(window.isFullScreen());
  EXPECT_TRUE(entry->isChecked());
  entry->trigger();
  EXPECT_FALSE(window.isFullScreen());
  EXPECT_FALSE(entry->isChecked());

  // Full screen reached another way: the entry restores and stays unchecked.
  window.showFullScreen();
  EXPECT_FALSE(entry->isChecked());
  entry->trigger();
  EXPECT_FALSE(window.isFullScreen());
  EXPECT_FALSE(entry->isChecked());
}

TEST(MainWindowFrame, TabsRunDownTheLeftInOrderAndScrollVertically) {
  MainWindow window;
  QTabWidget* tabs = tabsOf(window);
  ASSERT_NE(tabs, nullptr);
  // Tabs run down the left (West) in document mode. Each page is a resizable, frameless scroll
  // area that scrolls only vertically, with 8,6,8,6 margins and spacing 4.
  EXPECT_EQ(tabs->tabPosition(), QTabWidget::West);
  EXPECT_TRUE(tabs->documentMode());
  const QStringList titles = {QString::fromUtf8("📐  Main"), QString::fromUtf8("🔧  Tools"),
                              QString::fromUtf8("💰  Cost"), QString::fromUtf8("⚙ Advanced")};
  ASSERT_EQ(tabs->count(), titles.size());
  for (int i = 0; i < tabs->count(); ++i) {
    EXPECT_EQ(tabs->tabText(i), titles[i]);
    auto* scroll = qobject_cast<QScrollArea*>(tabs->widget(i));
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(scroll->widgetResizable());
    EXPECT_EQ(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(scroll->frameShape(), QFrame::NoFrame);
    ASSERT_NE(scroll->widget(), nullptr);
    ASSERT_NE(scroll->widget()->layout(), nullptr);
    EXPECT_EQ(scroll->widget()->layout()->contentsMargins(), QMargins(8, 6, 8, 6));
    EXPECT_EQ(scroll->widget()->layout()->spacing(), 4);
  }
  EXPECT_EQ(tabs->currentIndex(), 0);

  // The tab style sheet holds one rule per line, four in all. Only the first and the last are
  // pinned.
  const QStringList tabRules = tabs->styleSheet().split('\n');
  EXPECT_EQ(tabRules.size(), 4);
  EXPECT_EQ(tabRules.first(), "QTabWidget::pane { border: none; background: #1e1e1e; }");
  EXPECT_EQ(tabRules.last(), "QTabBar::tab:hover:!selected { background: #2d2d30; color: #aaa; }");
}

TEST(MainWindowFrame, SidePanelHoldsTabsAndBottomBarBesideTheCanvas) {
  MainWindow window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTabWidget* tabs = tabsOf(window);
  QWidget* sidePanel = tabs->parentWidget();
  ASSERT_NE(sidePanel, nullptr);
  EXPECT_EQ(sidePanel->minimumWidth(), 300);
  const QStringList rules = sidePanel->styleSheet().split('\n');
  // There are 23 rules, one per line. A trailing newline would add an empty 24th item to the
  // split, hence the endsWith check.
  EXPECT_EQ(rules.size(), 23);
  EXPECT_TRUE(rules.first().startsWith("QWidget { background-color: #1e1e1e;"));
  EXPECT_EQ(rules.last(), "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }");
  EXPECT_FALSE(sidePanel->styleSheet().endsWith('\n'));

  ASSERT_NE(window.renderWidget, nullptr);
  EXPECT_EQ(window.renderWidget->parentWidget(), window.centralWidget());
  // Canvas right of the panel, taking the remaining width; bottom bar under the tabs.
  EXPECT_GE(window.renderWidget->x(), sidePanel->x() + sidePanel->width());
  // The canvas sits right of the panel and takes all but at most 40 pixels of the remaining width,
  // leaving room for margins and spacing.
  EXPECT_GT(window.renderWidget->width(), window.width() - sidePanel->width() - 40);
  EXPECT_EQ(window.simulateButton->window(), &window);
  // The simulate button starts at or below the bottom edge of the tabs, in side panel coordinates.
  EXPECT_GT(window.simulateButton->mapTo(sidePanel, QPoint(0, 0)).y(), tabs->y() + tabs->height() - 1);
  EXPECT_GE(window.simulateButton->mapTo(sidePanel, QPoint(0, 0)).x(), 52);
}

TEST(MainWindowFrame, BottomBarStartsIdle) {
  MainWindow window;
  // The bottom bar starts idle: an unchecked checkable simulate button, an empty progress bar from
  // 0 to 100 without text, and zero counts.
  EXPECT_EQ(window.simulateButton->text(), QString::fromUtf8("▶ SIMULATE"));
  EXPECT_TRUE(window.simulateButton->isCheckable());
  EXPECT_FALSE(window.simulateButton->isChecked());
  EXPECT_EQ(window.simulateButton->height(), 34);
  EXPECT_EQ(window.progressBar->value(), 0);
  EXPECT_EQ(window.progressBar->minimum(), 0);
  EXPECT_EQ(window.progressBar->maximum(), 100);
  EXPECT_FALSE(window.progressBar->isTextVisible());
  EXPECT_EQ(window.stoneCountLabel->text(), "Stones: 0");
  EXPECT_EQ(window.sizeLabel->text(), "Size: 0 x 0 mm");
  EXPECT_EQ(window.stoneCountLabel->alignment(), Qt::AlignCenter);

  QPushButton* exportButton = nullptr;
  for (auto* button : window.findChildren<QPushButton*>()) {
    // When several buttons share this text, the last one found is kept.
    if (button->text() == QString::fromUtf8("💾 EXPORT DESIGN...")) exportButton = button;
  }
  ASSERT_NE(exportButton, nullptr);
  EXPECT_EQ(exportButton->height(), 32);
}

// Returns the first push button whose text matches exactly, or null.
QPushButton* buttonWithText(MainWindow& window, const char* text) {
  for (auto* button : window.findChildren<QPushButton*>()) {
    if (button->text() == QString::fromUtf8(text)) return button;
  }
  return nullptr;
}

// The side panel's QPushButton rule carries a min-height that the style sheet sets anew whenever it
// polishes a button, so the heights are checked as drawn on a shown window, and again after a repolish.
TEST(MainWindowFrame, FixedButtonHeightsHoldOnTheShownWindow) {
  MainWindow window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Processing events lets polishing and layout run, so heights are read as drawn.
  QApplication::processEvents();
  struct Case {
    const char* text;
    int height;
  };
  const Case cases[] = {{"▶ SIMULATE", 34}, {"💾 EXPORT DESIGN...", 32}, {"✨ Smart Trim Now", 28}};
  QWidget* sidePanel = tabsOf(window)->parentWidget();
  for (const bool repolished : {false, true}) {
    if (repolished) {
      // Setting the same style sheet again makes Qt repolish the panel's widgets, which reapplies
      // the min-height rule.
      sidePanel->setStyleSheet(sidePanel->styleSheet());
      QApplication::processEvents();
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.text << (repolished ? " after a repolish" : ""));
      QPushButton* button = buttonWithText(window, c.text);
      ASSERT_NE(button, nullptr);
      // The heights are only meaningful on a laid-out, visible button.
      ASSERT_TRUE(button->isVisible());
      EXPECT_EQ(button->height(), c.height);
      // Minimum and maximum both equal the height, so the size is fixed against the style sheet's
      // min-height.
      EXPECT_EQ(button->minimumHeight(), c.height);
      EXPECT_EQ(button->maximumHeight(), c.height);
    }
  }
}

TEST(MainWindowFrame, BannerFallsBackToTextWithoutPicture) {
  QTemporaryDir dir;
  // The empty temporary folder has no banner.png, so the banner falls back to the styled "QUARNEL"
  // text.
  WorkingFolder folder(dir.path());
  MainWindow window;
  QPushButton* banner = bannerOf(window);
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->text(), "QUARNEL");
  EXPECT_TRUE(banner->styleSheet().contains("font-weight: 900; color: #569cd6;"));
  EXPECT_EQ(banner->cursor().shape(), Qt::PointingHandCursor);
}

TEST(MainWindowFrame, BannerShowsPictureFromWorkingFolder) {
  QTemporaryDir dir;
  // A 260 by 44 picture becomes the icon. The banner takes that size as its icon size and as its
  // fixed size, with empty text.
  QImage picture(260, 44, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  ASSERT_TRUE(picture.save(dir.filePath("banner.png")));
  WorkingFolder folder(dir.path());
  MainWindow window;
  QPushButton* banner = bannerOf(window);
  ASSERT_NE(banner, nullptr);
  EXPECT_TRUE(banner->text().isEmpty());
  EXPECT_FALSE(banner->icon().isNull());
  EXPECT_EQ(banner->iconSize(), QSize(260, 44));
  EXPECT_EQ(banner->minimumSize(), QSize(260, 44));
  EXPECT_EQ(banner->maximumSize(), QSize(260, 44));
  EXPECT_TRUE(banner->styleSheet().startsWith("QPushButton { border: none; background: transparent;"));
}

TEST(MainWindowFrame, BannerOpensAboutDialog) {
  QTemporaryDir dir;
  // The working folder is switched here too, so a banner.png in the real folder cannot change the
  // banner. FakeDialogs counts the About dialog's exec call.
  WorkingFolder folder(dir.path());
  FakeDialogs fake;
  MainWindow window;
  bannerOf(window)->click();
  EXPECT_EQ(fake.execCount, 1);
}
