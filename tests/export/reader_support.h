#pragma once

// Runs the independent readers (Python with ezdxf, librsvg) that check the exported files.
#include <QByteArray>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

// Debian's interpreter, where python3-ezdxf is installed; another python3 may come first on PATH.
inline const char* const kSystemPython = "/usr/bin/python3";

struct RunResult {
  bool finished = false;
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
};

inline RunResult run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  RunResult r;
  r.finished = p.waitForStarted(10000) && p.waitForFinished(120000);
  r.exitCode = p.exitCode();
  r.out = p.readAllStandardOutput();
  r.err = p.readAllStandardError();
  return r;
}

inline bool pythonHas(const char* module) {
  if (!QFileInfo(kSystemPython).isExecutable()) return false;
  const RunResult r = run(kSystemPython, {"-c", QString("import %1").arg(module)});
  return r.finished && r.exitCode == 0;
}
