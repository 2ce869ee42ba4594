// What the main window's tests look at: its controls by name, the bits its
// bit rows show on screen, and the messages it gives.
#ifndef MAINWINDOWPROBE_H
#define MAINWINDOWPROBE_H

#include <cstdint>
#include <functional>

#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "TDrawGrid.h"
#include "MessageKinds.h"
#include "uMessageDlg.h"

namespace probe {

// The child of form with that object name; the test run ends when there is none.
template <typename T>
T* Control(const QWidget* form, const char* name) {
  T* child = form->findChild<T*>(QLatin1String(name));
  if (!child) {
    qFatal("no control %s", name);
  }
  return child;
}

// "11011001" for 0xD9.
inline QString Bits(std::uint8_t value) { return QStringLiteral("%1").arg(value, 8, 2, QLatin1Char('0')); }

// What a bit row shows, read from its pixels: one character per cell, "1" or
// "0" when the cell looks exactly as that text drawn into it (3 pixels in,
// 1 down, black on the window colour), " " for an empty cell, "?" otherwise.
inline QString BitRowText(Whexgrd::TDrawGrid* row) {
  const QImage shown = row->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const int width = row->DefaultColWidth();
  const int height = row->DefaultRowHeight();
  const auto cell = [&](const QString& text) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    Whexgrd::TGridCanvas canvas(painter);
    canvas.SetFont(row->font());
    canvas.SetBrushColor(row->palette().color(QPalette::Base));
    canvas.SetFontColor(Qt::black);
    canvas.TextRect(QRect(0, 0, width, height), 3, 1, text);
    return image;
  };
  const QImage one = cell(QStringLiteral("1"));
  const QImage zero = cell(QStringLiteral("0"));
  const QImage empty = cell(QString());
  QString text;
  for (int col = 0; col < row->ColCount(); ++col) {
    const QImage shownCell = shown.copy(col * (width + row->GridLineWidth()), 0, width, height);
    text += shownCell == one     ? QLatin1Char('1')
            : shownCell == zero  ? QLatin1Char('0')
            : shownCell == empty ? QLatin1Char(' ')
                                 : QLatin1Char('?');
  }
  return text;
}

// Records every message as "kind|text" instead of showing it, and what the
// box would show beneath the text apart, for as long as it lives; WhileShown
// runs where the box would be open.
class TMessageLog {
 public:
  TMessageLog()
      : FPrevious(SetMessageHandler([this](const TMessage& message) {
          FMessages << KindName(message.kind) + QLatin1Char('|') + message.text;
          FDetails << message.detail;
          if (WhileShown) {
            WhileShown();
          }
        })) {}
  ~TMessageLog() { SetMessageHandler(FPrevious); }

  TMessageLog(const TMessageLog&) = delete;
  TMessageLog& operator=(const TMessageLog&) = delete;

  const QStringList& Messages() const { return FMessages; }
  // One for each message, empty where it had none.
  const QStringList& Details() const { return FDetails; }
  void Clear() {
    FMessages.clear();
    FDetails.clear();
  }

  std::function<void()> WhileShown;

 private:
  QStringList FMessages;
  QStringList FDetails;
  TMessageHandler FPrevious;
};

}  // namespace probe

#endif  // MAINWINDOWPROBE_H
