/*
 * Builds a fixed-size dialog around one label that holds the picture. The constructor decodes the
 * picture once, and its size sets the label's, which sets the window's. Each show event then
 * centres the window again, wherever it was left.
 */
#include "uSchematicForm.h"

#include <QFont>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QShowEvent>

#if defined(HORALUX_HAVE_SCHEMATIC)
#include "uSchematicResource.h"
#endif

TfrmSchematic* frmSchematic = nullptr;

namespace {

// The picture's size; the window keeps it when there is no picture to show.
constexpr int PictureWidth = 481;
constexpr int PictureHeight = 315;

}  // namespace

QImage LoadSchematicPicture() {
#if defined(HORALUX_HAVE_SCHEMATIC)
  InitSchematicResource();
  QImageReader reader(SchematicResourcePath(), "jpeg");
  // A failed decode gives a null image too, so the constructor treats it like a build without the
  // picture.
  return reader.read();
#else
  return QImage();
#endif
}

TfrmSchematic::TfrmSchematic(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("frmSchematic"));
  setWindowTitle(QStringLiteral("I2C Adapter Schematic (VORNAK)"));
  setFont(QFont({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans")}, 8));
  QPalette buttonFace = palette();
  buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
  setPalette(buttonFace);
  setAutoFillBackground(true);

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setAccessibleName(windowTitle());
  // This size stands if the picture is null: the window is then 481 by 315 and empty.
  Image1->setGeometry(0, 0, PictureWidth, PictureHeight);
  const QImage picture = LoadSchematicPicture();
  if (!picture.isNull()) {
    Image1->setPixmap(QPixmap::fromImage(picture));
    // The control sizes itself to its picture.
    Image1->resize(picture.size());
  }
  // And the window to its content.
  setFixedSize(Image1->size());
}

void TfrmSchematic::showEvent(QShowEvent* event) {
  // The available area leaves out task bars. With 1920 by 1040 at the origin its centre is (959,
  // 519), so a 501 by 341 frame goes to (709, 349).
  if (QScreen* screen = this->screen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  QDialog::showEvent(event);
}
