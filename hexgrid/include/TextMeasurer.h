// The text-measuring service the grid's layout is computed from. The grid's
// canvas provides it while painting; tests provide a fake.
#pragma once

#include <QString>

namespace Whexgrd {

class TTextMeasurer {
 public:
  virtual ~TTextMeasurer() = default;

  // Width and height in pixels of text in the current font.
  virtual int TextWidth(const QString& text) const = 0;
  virtual int TextHeight(const QString& text) const = 0;
};

}  // namespace Whexgrd
