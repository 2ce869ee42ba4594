// The name of a message kind as tests record it ("mtWarning|...").
#ifndef MESSAGEKINDS_H
#define MESSAGEKINDS_H

#include <QString>

#include "uMessageDlg.h"

inline QString KindName(TMsgDlgType kind) {
  switch (kind) {
    case TMsgDlgType::mtWarning:
      return QStringLiteral("mtWarning");
    case TMsgDlgType::mtError:
      return QStringLiteral("mtError");
    case TMsgDlgType::mtInformation:
      break;
  }
  return QStringLiteral("mtInformation");
}

#endif  // MESSAGEKINDS_H
