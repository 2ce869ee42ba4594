// schematic_generator: draws the circuit of the parallel-port I2C adapter that
// the help window (TfrmSchematic) shows, and saves it as a JPEG.
//
//   schematic_generator <output.jpg>
//
// Runs at build time; needs no display (QT_QPA_PLATFORM=offscreen).
//
// The circuit: data line D0 (pin 2) drives SDA and D1 (pin 3) drives SCL, each
// through an SN7407 open-collector buffer; SDA is read back on BUSY (pin 11)
// through a third SN7407. Each line has a 10k pull-up to +5 V. The ground pins
// 18 to 25 of the port are the circuit's ground.

#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdio>

namespace {

// ---------------------------------------------------------------------------
// The picture

constexpr int kWidth = 481;
constexpr int kHeight = 315;
constexpr int kDotsPerMetre = 3780;  // 96 dots per inch
constexpr int kJpegQuality = 95;

const char* const kFontFamily = "DejaVu Sans";
constexpr int kTextPx = 11;      // signal names, part names, notes
constexpr int kPinNumberPx = 8;  // pin numbers of the connector and gates
constexpr int kTitlePx = 12;     // the connector's title

// ---------------------------------------------------------------------------
// Connector P1 (DB25), pins top to bottom 13, 25, 12, 24, ... 14, 1

constexpr int kPinCount = 25;
constexpr int kPinPitch = 10;  // vertical distance between two pin rows
constexpr int kPinTopY = 44;   // row of pin 13
constexpr int kShellLeftX = 18;
constexpr int kShellRightX = 46;
constexpr int kShellMargin = 10;     // shell beyond the first and last row
constexpr int kShellSlant = 3;       // the D shape: narrower at the bottom
constexpr int kContactX1to13 = 27;   // contacts of pins 1 to 13
constexpr int kContactX14to25 = 36;  // contacts of pins 14 to 25
constexpr int kContactRadius = 2;
constexpr int kPinEndX = 72;  // where every pin lead ends

constexpr int kPinD0 = 2;
constexpr int kPinD1 = 3;
constexpr int kPinBusy = 11;
constexpr int kFirstGroundPin = 18;
constexpr int kLastGroundPin = 25;

// Row of a pin, 0 at the top.
constexpr int pinRow(int pin) { return pin <= 13 ? 2 * (13 - pin) : 2 * (25 - pin) + 1; }

constexpr int pinY(int pin) { return kPinTopY + pinRow(pin) * kPinPitch; }

// ---------------------------------------------------------------------------
// Nets and parts

constexpr int kGroundBusX = 84;  // joins the ground pins
constexpr int kGroundSymbolY = pinY(kFirstGroundPin) + 14;

constexpr int kBusyY = pinY(kPinBusy);  // BUSY line, pin 11 to U3A
constexpr int kSclY = pinY(kPinD1);     // D1 to U1A, then SCL
constexpr int kSdaY = 164;              // U2A and the SDA line
constexpr int kD0JogX = 134;            // D0 turns up to the SDA row here

constexpr int kGateW = 30;
constexpr int kGateH = 26;
constexpr int kDriverInX = 178;     // inputs of U1A and U2A
constexpr int kReadBackOutX = 262;  // output of U3A (points left)
constexpr int kSdaTapX = 330;       // SDA turns up to U3A here

constexpr int kPullUpBusyX = 185;  // R3
constexpr int kPullUpLineX = 390;  // R1 and R2
constexpr int kResistorLead = 10;
constexpr int kResistorBody = 30;
constexpr int kResistorZig = 4;
constexpr int kSupplyLead = 8;  // resistor top to the +5V bar

constexpr int kFlagX = 424;  // off-sheet flags SCL and SDA
constexpr int kFlagW = 40;
constexpr int kFlagH = 14;

constexpr int kNotesRightX = kWidth - 6;  // notes end here
constexpr int kPartNotesY = 16;           // baseline of the first part note
constexpr int kBusNotesY = 288;           // baseline of the first bus note
constexpr int kNoteLeading = 15;

constexpr int kJunctionRadius = 3;
constexpr int kHopRadius = 4;  // a wire hopping over another

// ---------------------------------------------------------------------------
// Drawing primitives

QFont font(int pixelSize, bool bold = false) {
  QFont f(QString::fromLatin1(kFontFamily));
  f.setPixelSize(pixelSize);
  f.setBold(bold);
  f.setHintingPreference(QFont::PreferFullHinting);
  return f;
}

// Draws text aligned to an anchor point: with Qt::AlignLeft the text starts at
// the point, with Qt::AlignRight it ends there, with Qt::AlignHCenter it is
// centred on it; likewise vertically with top, bottom and centre.
void text(QPainter& p, QPoint anchor, Qt::Alignment align, const QString& s, const QFont& f) {
  constexpr int kBoxW = 400;
  constexpr int kBoxH = 60;
  QRect box(0, 0, kBoxW, kBoxH);
  if (align & Qt::AlignRight)
    box.moveRight(anchor.x());
  else if (align & Qt::AlignHCenter)
    box.moveLeft(anchor.x() - kBoxW / 2);
  else
    box.moveLeft(anchor.x());
  if (align & Qt::AlignBottom)
    box.moveBottom(anchor.y());
  else if (align & Qt::AlignVCenter)
    box.moveTop(anchor.y() - kBoxH / 2);
  else
    box.moveTop(anchor.y());
  p.setFont(f);
  p.drawText(box, static_cast<int>(align), s);
}

void wire(QPainter& p, const QVector<QPoint>& points) { p.drawPolyline(QPolygon(points)); }

// A horizontal wire from `from` to `to` that hops, in a small half circle,
// over a vertical wire at x = hopX without joining it.
void wireWithHop(QPainter& p, QPoint from, QPoint to, int hopX) {
  const int y = from.y();
  const int dir = to.x() > from.x() ? 1 : -1;
  QPainterPath path(from);
  path.lineTo(hopX - dir * kHopRadius, y);
  const QRectF hop(hopX - kHopRadius, y - kHopRadius, 2 * kHopRadius, 2 * kHopRadius);
  // Over the top, whichever way the wire runs.
  path.arcTo(hop, dir > 0 ? 180 : 0, dir > 0 ? -180 : 180);
  path.lineTo(to);
  p.drawPath(path);
}

void junction(QPainter& p, QPoint at) {
  p.save();
  p.setBrush(Qt::black);
  p.drawEllipse(at, kJunctionRadius, kJunctionRadius);
  p.restore();
}

// +5 V supply: a short lead up from `from` to a bar, named above the bar.
void supply(QPainter& p, QPoint from) {
  const QPoint bar(from.x(), from.y() - kSupplyLead);
  p.drawLine(from, bar);
  p.drawLine(bar.x() - 8, bar.y(), bar.x() + 8, bar.y());
  text(p, QPoint(bar.x(), bar.y() - 2), Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("+5V"), font(kTextPx));
}

// Ground: a lead down from `from` to three shrinking bars, named at the right.
void ground(QPainter& p, QPoint from) {
  const int y = kGroundSymbolY;
  p.drawLine(from, QPoint(from.x(), y));
  p.drawLine(from.x() - 8, y, from.x() + 8, y);
  p.drawLine(from.x() - 5, y + 3, from.x() + 5, y + 3);
  p.drawLine(from.x() - 2, y + 6, from.x() + 2, y + 6);
  text(p, QPoint(from.x() + 12, y + 3), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("GND"), font(kTextPx));
}

// A resistor standing on a line at `foot`, going up; reference and value at
// its right. Returns the top end of its upper lead.
QPoint pullUp(QPainter& p, QPoint foot, const QString& ref, const QString& value) {
  const int x = foot.x();
  const int bodyBottom = foot.y() - kResistorLead;
  const int bodyTop = bodyBottom - kResistorBody;
  const int top = bodyTop - kResistorLead;

  p.drawLine(x, foot.y(), x, bodyBottom);
  p.drawLine(x, bodyTop, x, top);

  // Zigzag body: six half waves between the two leads.
  constexpr int kHalfWaves = 6;
  QVector<QPoint> zig;
  zig << QPoint(x, bodyBottom);
  for (int i = 0; i < kHalfWaves; ++i) {
    const int y = bodyBottom - (2 * i + 1) * kResistorBody / (2 * kHalfWaves);
    zig << QPoint(i % 2 == 0 ? x + kResistorZig : x - kResistorZig, y);
  }
  zig << QPoint(x, bodyTop);
  wire(p, zig);

  const int mid = (bodyTop + bodyBottom) / 2;
  text(p, QPoint(x + 9, mid - 1), Qt::AlignLeft | Qt::AlignBottom, ref, font(kTextPx, true));
  text(p, QPoint(x + 9, mid + 1), Qt::AlignLeft | Qt::AlignTop, value, font(kTextPx));
  return QPoint(x, top);
}

enum class Facing { Right, Left };

// An SN7407 non-inverting open-collector buffer: a triangle whose input is
// at `input`, pointing right or left. Gate A of the package: input pin 1,
// output pin 2. The reference stands above the gate, the type below.
// Returns the output point.
QPoint buffer(QPainter& p, QPoint input, Facing facing, const QString& ref) {
  const int dir = facing == Facing::Right ? 1 : -1;
  const QPoint output(input.x() + dir * kGateW, input.y());
  const QPolygon triangle(
      {QPoint(input.x(), input.y() - kGateH / 2), QPoint(input.x(), input.y() + kGateH / 2), output});
  p.drawPolygon(triangle);

  // Open-collector mark: a small diamond with a bar under it.
  const QPoint c(input.x() + dir * 9, input.y());
  constexpr int d = 3;
  p.drawPolygon(QPolygon(
      {QPoint(c.x(), c.y() - d), QPoint(c.x() + d, c.y()), QPoint(c.x(), c.y() + d), QPoint(c.x() - d, c.y())}));
  p.drawLine(c.x() - d, c.y() + d + 2, c.x() + d, c.y() + d + 2);

  // Pin numbers, just outside the triangle above the leads.
  const QFont pinFont = font(kPinNumberPx);
  const Qt::Alignment inAlign = (facing == Facing::Right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignBottom;
  const Qt::Alignment outAlign = (facing == Facing::Right ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignBottom;
  text(p, QPoint(input.x() - dir * 3, input.y() - 1), inAlign, QStringLiteral("1"), pinFont);
  text(p, QPoint(output.x() + dir * 3, output.y() - 1), outAlign, QStringLiteral("2"), pinFont);

  const int centreX = input.x() + dir * kGateW / 2;
  text(p, QPoint(centreX, input.y() - kGateH / 2 - 1), Qt::AlignHCenter | Qt::AlignBottom, ref, font(kTextPx, true));
  text(p, QPoint(centreX, input.y() + kGateH / 2 + 1), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("SN7407"),
       font(kTextPx));
  return output;
}

// Off-sheet flag: the line leaves the drawing at the right under this name.
void offSheet(QPainter& p, int y, const QString& name) {
  const QPolygon flag({QPoint(kFlagX, y - kFlagH / 2), QPoint(kFlagX + kFlagW - kFlagH / 2, y - kFlagH / 2),
                       QPoint(kFlagX + kFlagW, y), QPoint(kFlagX + kFlagW - kFlagH / 2, y + kFlagH / 2),
                       QPoint(kFlagX, y + kFlagH / 2)});
  p.drawPolygon(flag);
  text(p, QPoint(kFlagX + (kFlagW - kFlagH / 2) / 2 + 1, y), Qt::AlignCenter, name, font(kTextPx, true));
}

// ---------------------------------------------------------------------------
// Parts of the drawing

// P1: the parallel port's DB25 connector, its contacts in two staggered
// columns, every pin lead ending at kPinEndX with its number above it.
void connector(QPainter& p) {
  const int top = kPinTopY - kShellMargin;
  const int bottom = pinY(1) + kShellMargin;
  const QPolygon shell({QPoint(kShellLeftX, top), QPoint(kShellRightX, top), QPoint(kShellRightX, bottom),
                        QPoint(kShellLeftX + kShellSlant, bottom + kShellSlant)});
  p.drawPolygon(shell);

  const QFont pinFont = font(kPinNumberPx);
  for (int pin = 1; pin <= kPinCount; ++pin) {
    const int y = pinY(pin);
    const int cx = pin <= 13 ? kContactX1to13 : kContactX14to25;
    p.drawEllipse(QPoint(cx, y), kContactRadius, kContactRadius);
    p.drawLine(cx + kContactRadius, y, kPinEndX, y);
    text(p, QPoint(kPinEndX - 1, y - 1), Qt::AlignRight | Qt::AlignBottom, QString::number(pin), pinFont);
  }

  text(p, QPoint(kShellLeftX - 4, top - 4), Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("P1  PARALLEL PORT"),
       font(kTitlePx, true));
  text(p, QPoint((kShellLeftX + kShellRightX) / 2, bottom + kShellSlant + 2), Qt::AlignHCenter | Qt::AlignTop,
       QStringLiteral("DB25"), font(kTextPx, true));
}

// Pins 18 to 25 joined and taken to ground.
void groundPins(QPainter& p) {
  const int topY = pinY(kLastGroundPin);
  const int bottomY = pinY(kFirstGroundPin);
  for (int pin = kFirstGroundPin; pin <= kLastGroundPin; ++pin) {
    const int y = pinY(pin);
    p.drawLine(kPinEndX, y, kGroundBusX, y);
    if (pin != kLastGroundPin) junction(p, QPoint(kGroundBusX, y));
  }
  p.drawLine(kGroundBusX, topY, kGroundBusX, bottomY);
  ground(p, QPoint(kGroundBusX, bottomY));
}

// D1 (pin 3) through U1A to SCL, pulled up by R1.
void sclLine(QPainter& p) {
  const QPoint in(kDriverInX, kSclY);
  // It hops over D0 where D0 turns up to its buffer.
  wireWithHop(p, QPoint(kPinEndX, kSclY), in, kD0JogX);
  text(p, QPoint(kD0JogX + 8, kSclY - 2), Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("D1"), font(kTextPx));
  const QPoint out = buffer(p, in, Facing::Right, QStringLiteral("U1A"));
  wire(p, {out, QPoint(kFlagX, kSclY)});
  supply(p, pullUp(p, QPoint(kPullUpLineX, kSclY), QStringLiteral("R1"), QStringLiteral("10k")));
  junction(p, QPoint(kPullUpLineX, kSclY));
  offSheet(p, kSclY, QStringLiteral("SCL"));
}

// D0 (pin 2) through U2A to SDA, pulled up by R2, and up to U3A.
void sdaLine(QPainter& p) {
  const QPoint in(kDriverInX, kSdaY);
  const int d0Y = pinY(kPinD0);
  wire(p, {QPoint(kPinEndX, d0Y), QPoint(kD0JogX, d0Y), QPoint(kD0JogX, kSdaY), in});
  text(p, QPoint(kD0JogX + 8, kSdaY - 2), Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("D0"), font(kTextPx));
  const QPoint out = buffer(p, in, Facing::Right, QStringLiteral("U2A"));
  wire(p, {out, QPoint(kFlagX, kSdaY)});
  junction(p, QPoint(kSdaTapX, kSdaY));
  supply(p, pullUp(p, QPoint(kPullUpLineX, kSdaY), QStringLiteral("R2"), QStringLiteral("10k")));
  junction(p, QPoint(kPullUpLineX, kSdaY));
  offSheet(p, kSdaY, QStringLiteral("SDA"));
}

// SDA through U3A back to BUSY (pin 11), pulled up by R3.
void busyLine(QPainter& p) {
  const QPoint in(kReadBackOutX + kGateW, kBusyY);
  wire(p, {QPoint(kSdaTapX, kSdaY), QPoint(kSdaTapX, kBusyY), in});
  const QPoint out = buffer(p, in, Facing::Left, QStringLiteral("U3A"));
  // On its way to pin 11 the line hops over the ground pins' bus.
  wireWithHop(p, out, QPoint(kPinEndX, kBusyY), kGroundBusX);
  text(p, QPoint(kGroundBusX + 8, kBusyY - 2), Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("BUSY"), font(kTextPx));
  supply(p, pullUp(p, QPoint(kPullUpBusyX, kBusyY), QStringLiteral("R3"), QStringLiteral("10k")));
  junction(p, QPoint(kPullUpBusyX, kBusyY));
}

void noteLines(QPainter& p, int firstBaseline, const QStringList& lines) {
  const QFont f = font(kTextPx);
  int y = firstBaseline;
  for (const QString& line : lines) {
    text(p, QPoint(kNotesRightX, y), Qt::AlignRight | Qt::AlignBottom, line, f);
    y += kNoteLeading;
  }
}

// What the drawing does not show by itself: the buffers' supply pins (top
// right) and where the bus goes (bottom right).
void notes(QPainter& p) {
  noteLines(p, kPartNotesY, {QStringLiteral("U1A, U2A, U3A: SN7407"), QStringLiteral("+5V at pin 14, GND at pin 7")});
  noteLines(
      p, kBusNotesY,
      {QStringLiteral("SDA, SCL, GND to the clock chip,"), QStringLiteral("address 0xD0-0xDE (W), 0xD1-0xDF (R)")});
}

QImage drawSchematic() {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  image.setDotsPerMeterX(kDotsPerMetre);
  image.setDotsPerMeterY(kDotsPerMetre);
  image.fill(Qt::white);

  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  // Integer coordinates name pixel centres, so one-pixel lines stay sharp.
  p.translate(0.5, 0.5);
  p.setPen(QPen(Qt::black, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  p.setBrush(Qt::NoBrush);

  connector(p);
  groundPins(p);
  busyLine(p);
  sdaLine(p);
  sclLine(p);
  notes(p);
  p.end();
  return image;
}

}  // namespace

int main(int argc, char* argv[]) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: schematic_generator <output.jpg>\n");
    return 2;
  }
  const QFontInfo face(font(kTextPx));
  if (face.family() != QString::fromLatin1(kFontFamily))
    std::fprintf(stderr, "schematic_generator: %s not found, drawing with %s\n", kFontFamily,
                 qPrintable(face.family()));
  const QImage image = drawSchematic();
  if (!image.save(QString::fromLocal8Bit(argv[1]), "JPG", kJpegQuality)) {
    std::fprintf(stderr, "schematic_generator: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
