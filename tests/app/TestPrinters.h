// Readable Qt values in GoogleTest failure messages.
#ifndef TESTPRINTERS_H
#define TESTPRINTERS_H

#include <ostream>

#include <QString>
#include <QStringList>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

inline void PrintTo(const QStringList& list, std::ostream* os) {
  *os << '[' << list.join(QStringLiteral(" | ")).toStdString() << ']';
}

#endif  // TESTPRINTERS_H
