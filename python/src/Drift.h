// The drift measurement for Python: the shared DriftMeter polled from the
// calling thread, the GIL released while it reads or waits.
#pragma once

#include <pybind11/pybind11.h>

#include "Connection.h"

namespace horaluxpy {

// Measures for seconds, calling progress (when not None) about once a second
// with the result so far. Ctrl+C (KeyboardInterrupt) ends the run early and
// the result so far is returned. A dict of the result's fields.
pybind11::dict MeasureDrift(Connection& connection, double seconds, const pybind11::object& progress);

}  // namespace horaluxpy
