// A failed export leaves every target as it was: each file is written aside and replaces its target only
// when complete, and the two files of a split are replaced together or not at all.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <map>
#include <random>

#include "tests/export/export_test_support.h"
#include "tests/export/file_size_limit.h"

namespace {

// Root ignores folder permissions; without these capabilities it is held to them like any user.
class WithoutPermissionOverride {
 public:
  WithoutPermissionOverride() {
    if (geteuid() != 0 || syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
    dropped_ = syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~WithoutPermissionOverride() {
    if (dropped_) syscall(SYS_capset, &header_, saved_);
  }

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool dropped_ = false;
};

class CommitTest : public ExportTest, public ::testing::WithParamInterface<Format> {
 protected:
  QString target(const char* name) const { return path(QString(name) + GetParam().suffix); }

  // An earlier export the user may still want, in each of the given files.
  void plant(const QStringList& files) {
    for (const QString& f : files) {
      QFile file(f);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << f.toStdString();
      file.write("earlier design in " + f.toUtf8());
    }
  }

  // Every entry of the folder (temporary files included) with its bytes.
  std::map<QString, QByteArray> snapshot(const QString& folder) const {
    std::map<QString, QByteArray> entries;
    for (const QFileInfo& info :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
      entries[info.fileName()] = info.isDir() ? QByteArray("<folder>") : readAll(info.filePath());
    }
    return entries;
  }

  static ExportSettings design(MultiSizeMode mode) {
    ExportSettings s = basicSettings({{20, 30, 9}, {100, 80, 5}, {140, 60, 5}});
    s.multiSizeMode = static_cast<int>(mode);
    return s;
  }
};

TEST_P(CommitTest, UnwritableFolderKeepsTheOldFiles) {
  ASSERT_TRUE(QDir(dir.path()).mkdir("locked"));
  const QString folder = path("locked");
  const QString single = folder + "/d" + GetParam().suffix;
  plant({single, folder + "/d_1st" + GetParam().suffix, folder + "/d_2nd" + GetParam().suffix});
  const auto before = snapshot(folder);
  ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
  {
    WithoutPermissionOverride guard;
    QFile probe(folder + "/probe");
    if (probe.open(QIODevice::WriteOnly)) {
      probe.remove();
      QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
      GTEST_SKIP() << "the folder stays writable for this user";
    }
    EXPECT_FALSE(GetParam().exporter(single, design(MultiSizeMode::Together)));
    EXPECT_FALSE(GetParam().exporter(single, design(MultiSizeMode::SplitByFile)));
  }
  ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  EXPECT_EQ(snapshot(folder), before);
}

TEST_P(CommitTest, WriteErrorPartWayKeepsTheOldFiles) {
  plant({target("d"), target("d_1st"), target("d_2nd")});
  const auto before = snapshot(dir.path());
  {
    // Every format's file is longer than this.
    FileSizeLimit limit(40);
    EXPECT_FALSE(GetParam().exporter(target("d"), design(MultiSizeMode::Together)));
    EXPECT_FALSE(GetParam().exporter(target("d"), design(MultiSizeMode::SplitByFile)));
  }
  EXPECT_EQ(snapshot(dir.path()), before);
  // The same exports succeed without the limit, so it was the write that failed.
  EXPECT_TRUE(GetParam().exporter(target("d"), design(MultiSizeMode::Together)));
  EXPECT_NE(readAll(target("d")), before.at(QFileInfo(target("d")).fileName()));
}

TEST_P(CommitTest, SplitWhoseSecondHalfFailsKeepsTheOldFirstFile) {
  plant({target("d_1st")});
  // A folder where the second file would go makes it unwritable.
  ASSERT_TRUE(QDir(dir.path()).mkdir(QFileInfo(target("d_2nd")).fileName()));
  const auto before = snapshot(dir.path());
  EXPECT_FALSE(GetParam().exporter(target("d"), design(MultiSizeMode::SplitByFile)));
  EXPECT_EQ(snapshot(dir.path()), before);
}

TEST_P(CommitTest, SplitWhoseFirstHalfFailsWritesNeitherFile) {
  ASSERT_TRUE(QDir(dir.path()).mkdir(QFileInfo(target("d_1st")).fileName()));
  plant({target("d_2nd")});
  const auto before = snapshot(dir.path());
  EXPECT_FALSE(GetParam().exporter(target("d"), design(MultiSizeMode::SplitByFile)));
  EXPECT_EQ(snapshot(dir.path()), before);
}

// A picture of many megabytes: it reaches the file in many pieces while its later bands are drawn.
ExportSettings largePicture() {
  ExportSettings s = basicSettings({});
  s.imageWidth = 1200;
  s.imageHeight = 1200;
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> place(0.0f, 1200.0f), radius(2.0f, 7.0f);
  for (int i = 0; i < 40'000; ++i)
    s.stones.insert(s.stones.end(), {place(rng), place(rng), 5.5f, radius(rng)});
  return s;
}

// The disc fills up half way through the bands: the PNG export fails and keeps the old file.
TEST(PngCommit, WriteErrorInALaterBandKeepsTheOldFile) {
  QTemporaryDir dir;
  const QString target = dir.filePath("d.png");
  const ExportSettings s = largePicture();
  ASSERT_TRUE(exportPNG(target, s));
  const qint64 whole = QFileInfo(target).size();
  ASSERT_GT(whole, qint64(4) << 20);
  {
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("earlier design");
  }
  {
    FileSizeLimit limit(rlim_t(whole / 2));
    EXPECT_FALSE(exportPNG(target, s));
  }
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).join(",").toStdString(), "d.png");
  EXPECT_EQ(readAll(target), "earlier design");
}

INSTANTIATE_TEST_SUITE_P(Formats, CommitTest, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
