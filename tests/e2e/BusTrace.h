// What went over the simulated bench's bus, decoded by an independent I2C
// decoder (sigrok-cli) from the bench's VCD trace (WIRELINK_SIM_TRACE). The
// bench completes the trace whenever no connection is open, so a test
// decodes it with the program's connection closed.
#ifndef BUSTRACE_H
#define BUSTRACE_H

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace bustrace {

// The trace file of this process's bench; empty when there is none.
inline QString TracePath() { return qEnvironmentVariable("WIRELINK_SIM_TRACE"); }

inline bool DecoderInstalled() {
  QProcess probe;
  probe.start(QStringLiteral("sigrok-cli"), {QStringLiteral("--version")});
  return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

// The decoder's annotations, one per entry ("Start", "Data write: 3F", ...);
// empty with a reason in error when the decoder fails or complains.
inline QStringList Annotations(QString& error) {
  // The bench makes the file at its first connection.
  if (!QFileInfo::exists(TracePath())) {
    return {};
  }
  QProcess decoder;
  decoder.start(QStringLiteral("sigrok-cli"),
                {QStringLiteral("-I"), QStringLiteral("vcd"), QStringLiteral("-i"), TracePath(), QStringLiteral("-P"),
                 QStringLiteral("i2c:scl=scl:sda=sda:address_format=unshifted"), QStringLiteral("-A"),
                 QStringLiteral("i2c=addr-data")});
  if (!decoder.waitForFinished(60000) || decoder.exitCode() != 0 || !decoder.readAllStandardError().isEmpty()) {
    error = QStringLiteral("sigrok-cli failed on ") + TracePath();
    return {};
  }
  QStringList lines = QString::fromLatin1(decoder.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  for (QString& line : lines) {
    line = line.trimmed().remove(QRegularExpression(QStringLiteral("^i2c-1: ")));
  }
  return lines;
}

// The bus transactions, one entry each from its START to its STOP:
//   "W 02 72"  a write: the register byte, then the data bytes;
//   "R 00 3"   a read: the register byte, then how many bytes were read;
// a byte or address the chip did not acknowledge is followed by "!"
// ("W 00 30", "W!" for a transaction whose address was refused).
inline QStringList Transactions(QString& error) {
  QStringList transactions;
  QString current;
  int readCount = 0;
  const auto finish = [&] {
    if (!current.isEmpty()) {
      transactions << (readCount > 0 ? current + QLatin1Char(' ') + QString::number(readCount) : current);
    }
    current.clear();
    readCount = 0;
  };
  for (const QString& line : Annotations(error)) {
    if (line == QLatin1String("Start")) {
      finish();
    } else if (line.startsWith(QLatin1String("Address write"))) {
      current = QStringLiteral("W");
    } else if (line.startsWith(QLatin1String("Address read"))) {
      current.replace(0, 1, QStringLiteral("R"));
    } else if (line.startsWith(QLatin1String("Data write: "))) {
      current += QLatin1Char(' ') + line.mid(12);
    } else if (line.startsWith(QLatin1String("Data read"))) {
      ++readCount;
    } else if (line == QLatin1String("NACK") && readCount == 0) {
      current += QLatin1Char('!');
    } else if (line == QLatin1String("Stop")) {
      finish();
    }
  }
  finish();
  return transactions;
}

}  // namespace bustrace

#endif  // BUSTRACE_H
