/*
 * Builds the main window in code: a styled menu bar, a side panel of four vertically scrolling
 * tabs above a bottom bar, and the render widget to the panel's right. Each style sheet is a list
 * of rules, joined where it is applied. The render widget's edit signals reach the mask and
 * particle slots, and its editStarted signal saves an undo state as an edit begins. The
 * constructor creates but does not start the 16 ms physics timer, and reserves room in both
 * history stacks.
 */
#include "app/main_window.h"

#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStringList>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/fixed_height_button.h"
#include "canvas/render_widget.h"

namespace {

// One rule per entry. buildMenus joins them with no separator, which still parses because each
// rule ends with a closing brace.
const QStringList kMenuBarStyle = {
    "QMenuBar { background-color: #252526; color: #d4d4d4; border-bottom: 1px solid #3e3e42; padding: 2px; }",
    "QMenuBar::item { padding: 6px 12px; background: transparent; }",
    "QMenuBar::item:selected { background-color: #3e3e42; }",
    "QMenu { background-color: #252526; border: 1px solid #3e3e42; padding: 4px; }",
    "QMenu::item { padding: 6px 28px 6px 16px; }",
    "QMenu::item:selected { background-color: #094771; }",
    "QMenu::separator { height: 1px; background: #3e3e42; margin: 4px 8px; }",
    "QMenu::right-arrow { image: none; }",
};

// Set on the side panel, these rules also reach every widget inside it, including the tabs and the
// bottom bar.
const QStringList kSidePanelStyle = {
    "QWidget { background-color: #1e1e1e; color: #d4d4d4; font-family: 'Segoe UI', sans-serif; font-size: "
    "12px; }",
    "QLabel { color: #d4d4d4; background: transparent; padding: 1px 0px; min-height: 14px; }",
    "QCheckBox { color: #d4d4d4; background: transparent; min-height: 18px; padding: 1px 0px; }",
    "QCheckBox::indicator, QGroupBox::indicator { width: 13px; height: 13px; border: 1px solid #3e3e42; "
    "border-radius: 3px; background-color: #252526; }",
    "QCheckBox::indicator:checked, QGroupBox::indicator:checked { background-color: #007acc; border-color: "
    "#007acc; }",
    "QLineEdit, QSpinBox { background-color: #252526; border: 1px solid #3e3e42; border-radius: 4px; "
    "padding: "
    "3px 5px; color: #ffffff; min-height: 18px; }",
    "QLineEdit:focus, QSpinBox:focus { border: 1px solid #007acc; background-color: #2d2d30; }",
    "QPushButton { background-color: #333337; border: 1px solid #3e3e42; padding: 5px 10px; border-radius: "
    "4px; "
    "font-weight: 600; color: #d4d4d4; min-height: 16px; font-size: 12px; }",
    "QPushButton:hover { background-color: #3e3e42; border-color: #007acc; color: #ffffff; }",
    "QPushButton:pressed { background-color: #007acc; color: #ffffff; }",
    "QPushButton:checked { background-color: #007acc; color: #ffffff; border: 1px solid #005999; }",
    "QSlider::groove:horizontal { background: #2d2d30; height: 4px; border-radius: 2px; border: none; "
    "margin: "
    "0px; }",
    "QSlider::handle:horizontal { background: qradialgradient(cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5, "
    "stop:0 #0098ff, stop:1 #007acc); width: 18px; height: 18px; margin: -7px 0px; border-radius: 9px; "
    "border: "
    "2px solid #005999; }",
    "QSlider::handle:horizontal:hover { background: #0098ff; border-color: #007acc; }",
    "QComboBox { background-color: #252526; border: 1px solid #3e3e42; border-radius: 4px; padding: 3px 5px; "
    "color: #ffffff; min-height: 18px; font-size: 12px; }",
    "QComboBox::drop-down { subcontrol-origin: margin; subcontrol-position: top right; width: 22px; "
    "border-left: 1px solid #3e3e42; }",
    "QComboBox QAbstractItemView { background-color: #252526; color: #d4d4d4; border: 1px solid #3e3e42; "
    "selection-background-color: #007acc; selection-color: white; }",
    "QGroupBox { font-weight: 600; border: 1px solid #3e3e42; border-radius: 5px; margin-top: 14px; "
    "padding-top: 6px; font-size: 12px; }",
    "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 10px; top: 2px; "
    "color: "
    "#569cd6; background-color: #1e1e1e; padding: 1px 5px; }",
    "QScrollBar:vertical { background: #1e1e1e; width: 8px; margin: 0px; }",
    "QScrollBar::handle:vertical { background: #424242; min-height: 20px; border-radius: 4px; }",
    "QScrollBar::handle:vertical:hover { background: #4f4f4f; }",
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }",
};

// Only the left corners of a tab are rounded, to suit the tab bar that buildSidePanel puts on the
// West side.
const QStringList kTabStyle = {
    "QTabWidget::pane { border: none; background: #1e1e1e; }",
    "QTabBar::tab { background: #252526; color: #888; padding: 6px 6px; font-size: 11px; font-weight: 600; "
    "border: none; border-top-left-radius: 6px; border-bottom-left-radius: 6px; margin-bottom: 1px; "
    "min-width: 40px; }",
    "QTabBar::tab:selected { background: #1e1e1e; color: #569cd6; }",
    "QTabBar::tab:hover:!selected { background: #2d2d30; color: #aaa; }",
};

const char* const kBannerStyle =
    "QPushButton { border: none; background: transparent; padding: 0px; min-height: 44px; } "
    "QPushButton:hover { background: rgba(255,255,255,12); }";
const char* const kBannerTextStyle =
    "QPushButton { font-size: 16px; font-weight: 900; color: #569cd6; border: none; background: transparent; "
    "}";
// The checked rule restyles the simulate button while it is checked.
const char* const kSimulateStyle =
    "QPushButton { background-color: #27ae60; color: white; font-size: 12px; font-weight: 700; border: none; "
    "border-radius: 4px; } QPushButton:hover { background-color: #2ecc71; } QPushButton:checked { "
    "background-color: #f1c40f; color: black; }";
const char* const kProgressStyle =
    "QProgressBar { background: #252526; border: none; border-radius: 3px; height: 6px; } "
    "QProgressBar::chunk "
    "{ background: qlineargradient(x1:0,y1:0,x2:1,y2:0, stop:0 #007acc, stop:1 #2ecc71); border-radius: 3px; "
    "}";
const char* const kExportStyle =
    "QPushButton { background-color: #007acc; color: white; font-size: 12px; font-weight: 700; border: none; "
    "border-radius: 4px; } QPushButton:hover { background-color: #0098ff; }";

// Hands the new page back through the reference and returns its layout. The page has no parent
// until addScrollTab puts it in a scroll area.
QVBoxLayout* newPage(QWidget*& page) {
  page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(8, 6, 8, 6);
  layout->setSpacing(4);
  return layout;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  resize(1280, 800);
  setMinimumSize(820, 540);
  buildMenus();

  auto* central = new QWidget(this);
  setCentralWidget(central);
  auto* centralLayout = new QHBoxLayout(central);
  centralLayout->setContentsMargins(0, 0, 0, 0);
  centralLayout->setSpacing(0);

  // Stretch 0 keeps the side panel at its own width, and the render widget, added after it with
  // stretch 1, takes the rest of the width on its right.
  centralLayout->addWidget(buildSidePanel(), 0);

  renderWidget = new RenderWidget(this);
  connect(renderWidget, &RenderWidget::maskEdited, this, &MainWindow::onMaskEdited);
  connect(renderWidget, &RenderWidget::particlesEdited, this, &MainWindow::onParticlesEdited);
  // Saving on editStarted puts the state from before the edit on the undo stack. Using
  // renderWidget as the context drops this connection when renderWidget is destroyed.
  connect(renderWidget, &RenderWidget::editStarted, renderWidget, [this]() { saveUndoState(); });
  centralLayout->addWidget(renderWidget, 1);

  physicsTimer = new QTimer(this);
  // 16 ms gives about 60 ticks per second; the timer is not started here.
  physicsTimer->setInterval(16);
  connect(physicsTimer, &QTimer::timeout, this, &MainWindow::onPhysicsTimer);

  // Reserving 20 entries avoids reallocating either stack for its first 20 records.
  undoStack.reserve(20);
  redoStack.reserve(20);
}

void MainWindow::buildMenus() {
  menuBar()->setStyleSheet(kMenuBarStyle.join(""));

  QMenu* fileMenu = menuBar()->addMenu("&File");
  connect(fileMenu->addAction("&Open Image...\tCtrl+O"), &QAction::triggered, this, &MainWindow::onLoadImage);
  fileMenu->addSeparator();
  connect(fileMenu->addAction("Export &SVG..."), &QAction::triggered, this, &MainWindow::onExportSVG);
  connect(fileMenu->addAction("Export &DXF..."), &QAction::triggered, this, &MainWindow::onExportDXF);
  connect(fileMenu->addAction("Export &PNG..."), &QAction::triggered, this, &MainWindow::onExportPNG);
  connect(fileMenu->addAction("Export C&SV..."), &QAction::triggered, this, &MainWindow::onExportCSV);
  fileMenu->addSeparator();
  // Quit only closes the window; with the toolkit's default of quitting on the last closed window,
  // that ends app.exec in main.
  connect(fileMenu->addAction("&Quit\tCtrl+Q"), &QAction::triggered, this, &QWidget::close);

  QMenu* editMenu = menuBar()->addMenu("&Edit");
  connect(editMenu->addAction("&Undo\tCtrl+Z"), &QAction::triggered, this, &MainWindow::performUndo);
  connect(editMenu->addAction("&Redo\tCtrl+Y"), &QAction::triggered, this, &MainWindow::performRedo);
  editMenu->addSeparator();
  connect(editMenu->addAction("&Invert Colors"), &QAction::triggered, this, &MainWindow::onInvertDensity);
  connect(editMenu->addAction("&Clear Masks"), &QAction::triggered, this, &MainWindow::onClearMasks);

  QMenu* viewMenu = menuBar()->addMenu("&View");
  QAction* fullScreenAction = viewMenu->addAction("&Full Screen\tF11");
  fullScreenAction->setCheckable(true);
  fullScreenAction->setChecked(false);
  // A checkable action has already flipped its check when triggered fires. So the state is read
  // from the window, and the check is then set to match the mode the window enters.
  connect(fullScreenAction, &QAction::triggered, fullScreenAction, [this, fullScreenAction]() {
    const bool wasFullScreen = isFullScreen();
    if (wasFullScreen) {
      showNormal();
    } else {
      showFullScreen();
    }
    fullScreenAction->setChecked(!wasFullScreen);
  });

  QMenu* aboutMenu = menuBar()->addMenu("&About");
  connect(aboutMenu->addAction("&About Quarnel"), &QAction::triggered, this, &MainWindow::showAboutDialog);
}

QWidget* MainWindow::buildSidePanel() {
  auto* sidePanel = new QWidget(this);
  sidePanel->setStyleSheet(kSidePanelStyle.join("\n"));
  sidePanel->setMinimumWidth(300);
  sidePanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  auto* sideLayout = new QVBoxLayout(sidePanel);
  sideLayout->setContentsMargins(0, 0, 0, 0);
  // No margins or spacing, so the tabs and the bottom bar meet the panel's edges.
  sideLayout->setSpacing(0);

  auto* tabs = new QTabWidget;
  // Tabs on the West side stack vertically along the panel's left edge.
  tabs->setTabPosition(QTabWidget::West);
  tabs->setStyleSheet(kTabStyle.join("\n"));
  tabs->setDocumentMode(true);

  // Each page sits in a frameless scroll area that resizes the page to its width and never shows a
  // horizontal bar, so a page scrolls only vertically. setWidget makes the scroll area own the
  // page.
  auto addScrollTab = [tabs](QWidget* page, const QString& title) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(page);
    tabs->addTab(scroll, title);
  };

  QWidget* mainPage = nullptr;
  QVBoxLayout* mainLayout = newPage(mainPage);
  // The banner sits above the main tab's controls, centred.
  mainLayout->addWidget(buildBanner(), 0, Qt::AlignHCenter | Qt::AlignVCenter);
  buildMainTab(mainLayout);
  addScrollTab(mainPage, QString::fromUtf8("📐  Main"));

  QWidget* toolsPage = nullptr;
  QVBoxLayout* toolsLayout = newPage(toolsPage);
  buildToolsTab(toolsLayout);
  addScrollTab(toolsPage, QString::fromUtf8("🔧  Tools"));

  QWidget* costPage = nullptr;
  QVBoxLayout* costLayout = newPage(costPage);
  buildCostTab(costLayout);
  addScrollTab(costPage, QString::fromUtf8("💰  Cost"));

  QWidget* advancedPage = nullptr;
  QVBoxLayout* advancedLayout = newPage(advancedPage);
  buildAdvancedTab(advancedLayout);
  addScrollTab(advancedPage, QString::fromUtf8("⚙ Advanced"));

  // Stretch 1 gives the tabs all the height that the bottom bar, at stretch 0, does not take.
  sideLayout->addWidget(tabs, 1);
  sideLayout->addWidget(buildBottomBar(), 0);
  return sidePanel;
}

QPushButton* MainWindow::buildBanner() {
  auto* banner = new QPushButton;
  banner->setCursor(Qt::PointingHandCursor);
  banner->setStyleSheet(kBannerStyle);
  // A QIcon made from a missing file is not null, so load the pixmap to see whether it is there.
  const QPixmap bannerPixmap("banner.png");
  // A relative path is looked up from the working directory. A missing or unreadable file gives a
  // null pixmap, and so the text banner.
  const QIcon bannerIcon = bannerPixmap.isNull() ? QIcon() : QIcon(bannerPixmap);
  if (bannerIcon.isNull()) {
    banner->setText("QUARNEL");
    // setStyleSheet replaces kBannerStyle rather than adding to it, so the text banner has no
    // hover background.
    banner->setStyleSheet(kBannerTextStyle);
  } else {
    banner->setIcon(bannerIcon);
    banner->setIconSize(QSize(260, 44));
    // The fixed size equals the icon size, so the image fills the button exactly.
    banner->setFixedSize(260, 44);
  }
  // Either way the banner opens the About dialog when clicked.
  connect(banner, &QPushButton::clicked, this, &MainWindow::showAboutDialog);
  return banner;
}

MainWindow::~MainWindow() = default;

// Returns a copy, so callers cannot change the window's stones through it.
std::vector<float> MainWindow::currentStones() const { return stones; }

QWidget* MainWindow::buildBottomBar() {
  auto* bar = new QWidget;
  bar->setStyleSheet("background: #1e1e1e;");
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(0, 0, 0, 0);
  barLayout->addSpacing(52);
  auto* column = new QVBoxLayout;
  column->setContentsMargins(8, 4, 8, 8);
  column->setSpacing(3);
  barLayout->addLayout(column, 1);

  // The bar sits inside the side panel, whose QPushButton rule has a min-height, hence a
  // FixedHeightButton for both buttons here.
  simulateButton = new FixedHeightButton(QString::fromUtf8("▶ SIMULATE"), 34);
  // Checkable, so each click flips the state that the checked rule of kSimulateStyle shows; every
  // click goes to onStartStop.
  simulateButton->setCheckable(true);
  simulateButton->setChecked(false);
  simulateButton->setStyleSheet(kSimulateStyle);
  connect(simulateButton, &QPushButton::clicked, this, &MainWindow::onStartStop);
  column->addWidget(simulateButton);

  progressBar = new QProgressBar;
  progressBar->setFixedHeight(10);
  // Range 0 to 100 with the percentage text hidden, so only the chunk shows progress.
  progressBar->setRange(0, 100);
  progressBar->setValue(0);
  progressBar->setTextVisible(false);
  progressBar->setStyleSheet(kProgressStyle);
  column->addWidget(progressBar);

  auto* exportButton = new FixedHeightButton(QString::fromUtf8("💾 EXPORT DESIGN..."), 32);
  exportButton->setStyleSheet(kExportStyle);
  // Opens the export dialog; the File menu's per-format export actions go to their own slots.
  connect(exportButton, &QPushButton::clicked, this, &MainWindow::showExportDialog);
  column->addWidget(exportButton);

  // Both labels start with zero-valued placeholder text.
  stoneCountLabel = new QLabel("Stones: 0");
  stoneCountLabel->setAlignment(Qt::AlignCenter);
  column->addWidget(stoneCountLabel);

  sizeLabel = new QLabel("Size: 0 x 0 mm");
  sizeLabel->setAlignment(Qt::AlignCenter);
  column->addWidget(sizeLabel);
  return bar;
}
