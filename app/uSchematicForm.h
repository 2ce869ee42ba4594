// uSchematicForm: the help window with the circuit of the parallel-port
// adapter. It shows one picture, sizes itself to it, opens centred on the
// screen and is closed with its close box. The program shows it modally
// (exec()); closing it hides it again.
#ifndef USCHEMATICFORM_H
#define USCHEMATICFORM_H

#include <QDialog>
#include <QImage>

class QLabel;
class QShowEvent;

class TfrmSchematic : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmSchematic(QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* Image1 = nullptr;
};

// The picture the window shows, decoded from the program's resources; a
// null image when the program was built without it.
QImage LoadSchematicPicture();

// The program's help window, set by the start-up code when it creates the
// window and valid until exit.
extern TfrmSchematic* frmSchematic;

#endif  // USCHEMATICFORM_H
