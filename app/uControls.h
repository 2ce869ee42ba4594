// uControls: small constructors of the controls the windows lay out in code.
#ifndef UCONTROLS_H
#define UCONTROLS_H

#include <QLabel>
#include <QPoint>
#include <QString>

// A label at position, sized to its caption, found by its object name.
QLabel* NewLabel(QWidget* parent, const char* name, const QString& caption, const QPoint& position);

#endif  // UCONTROLS_H
