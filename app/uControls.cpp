/*
 * Makes labels placed by hand, which the parent widget owns and deletes.
 */
#include "uControls.h"

QLabel* NewLabel(QWidget* parent, const char* name, const QString& caption, const QPoint& position) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(QLatin1String(name));
  label->move(position);
  label->adjustSize();
  return label;
}
