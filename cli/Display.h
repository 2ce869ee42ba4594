// Texts of decoded register values: the shared ones (ChipTexts.h), which the
// commands use as they are.
#pragma once

#include "ChipTexts.h"

namespace horalux {

using chipops::AmPmText;
using chipops::BitsText;
using chipops::ClockText;
using chipops::CounterSplit;
using chipops::DateText;
using chipops::SplitCounter;
using chipops::TemperatureText;
using chipops::TimeText;
using chipops::WeekDayName;

}  // namespace horalux
