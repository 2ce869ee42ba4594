// hexgrid_example: the hex grid alone, over a 256-byte buffer that starts
// out holding 0x00 to 0xFF.
//
//   hexgrid_example [--columns N] [--start S] [--end E] [--grab FILE]
//
// --grab saves a picture of the window to FILE and exits.
#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdlib>
#include <cstdio>

#include "TWHexGrid.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription("Shows the hex grid over a 256-byte buffer.");
  parser.addHelpOption();
  const QCommandLineOption columns("columns", "Bytes a row (default 16).", "N", "16");
  const QCommandLineOption start("start", "First address shown, 0-255 (default 0).", "S", "0");
  const QCommandLineOption end("end", "Last address shown, 0-255 (default 255).", "E", "255");
  const QCommandLineOption grab("grab", "Save a picture of the window to FILE and exit.", "FILE");
  parser.addOptions({columns, start, end, grab});
  parser.process(app);

  const auto number = [&](const QCommandLineOption& option, int low, int high) {
    bool ok = false;
    const int value = parser.value(option).toInt(&ok, 0);
    if (!ok || value < low || value > high) {
      std::fprintf(stderr, "Error: --%s must be a number from %d to %d\n", qPrintable(option.names().first()), low,
                   high);
      std::exit(2);
    }
    return value;
  };

  std::array<uint8_t, 256> buffer;
  for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i);

  QWidget form;
  form.setWindowTitle("Hex grid");
  auto* grid = new Whexgrd::TWHexGrid(&form);
  grid->SetOnGetHexValue([&](Whexgrd::TWHexGrid*, int32_t adr, uint8_t& value) { value = buffer[adr]; });
  grid->SetOnSetHexValue([&](Whexgrd::TWHexGrid*, int32_t adr, uint8_t value) { buffer[adr] = value; });
  grid->SetHexColCount(number(columns, 1, 256));
  grid->SetHexStartAdr(number(start, 0, 255));
  grid->SetHexEndAdr(number(end, 0, 255));
  grid->SetOptions(grid->Options() | Whexgrd::goAlwaysShowEditor);
  // The grid fills the window, and the window's width follows the grid's.
  grid->SetAlign(Whexgrd::alClient);
  grid->SetAutoSizeForm(true);
  form.resize(400, 300);
  form.show();
  grid->setFocus();

  if (parser.isSet(grab)) {
    // The first paint lays the grid out and sizes the window; save after it.
    QTimer::singleShot(300, &form, [&] {
      const bool saved = form.grab().save(parser.value(grab));
      if (!saved) std::fprintf(stderr, "Error: could not save %s\n", qPrintable(parser.value(grab)));
      app.exit(saved ? 0 : 1);
    });
  }
  return app.exec();
}
