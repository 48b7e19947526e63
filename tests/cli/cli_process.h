// Runs the built quillmar-cli as a user's shell would, and keeps what it said.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "tests/common/loopback_devices.h"

namespace quillmar::testing {

struct CliRun {
  int status = -1;  // -1: it did not end within a minute, or crashed
  QString out;
  QString err;
};

inline QString CliPath() {
  return QString::fromStdU16String(LibraryFolder()) + QStringLiteral("quillmar-cli");
}

// `environment` adds to or replaces variables of the test's own environment (e.g. XDG_DATA_HOME).
inline CliRun RunCli(const QStringList& arguments, const QList<QPair<QString, QString>>& environment = {}) {
  QProcess process;
  if (!environment.isEmpty()) {
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : environment) variables.insert(name, value);
    process.setProcessEnvironment(variables);
  }
  process.start(CliPath(), arguments);
  CliRun run;
  if (!process.waitForFinished(60000)) return run;
  run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = QString::fromUtf8(process.readAllStandardOutput());
  run.err = QString::fromUtf8(process.readAllStandardError());
  return run;
}

}  // namespace quillmar::testing
