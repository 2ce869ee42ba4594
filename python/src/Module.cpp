// horalux._horalux: the compiled part of the Python package. The chip's
// operations come from ops/ and the library; the package's public face is
// the pure-Python layer in horalux/, which turns these raw values into
// datetime, Drift and the rest.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "Backends.h"
#include "ChipTexts.h"
#include "Connection.h"
#include "Drift.h"
#include "DumpRecord.h"
#include "Failures.h"
#include "Gil.h"
#include "HoraluxHardware.h"
#include "I2cBuses.h"
#include "PortList.h"
#include "ShownText.h"

namespace py = pybind11;
using horaluxpy::Connection;
using horaluxpy::WithoutGil;

namespace {

// Raises horalux.<name>(args...) from the package's error module.
template <typename... Args>
void Raise(const char* name, Args&&... args) {
  // Needs the GIL. The class is looked up by name at each call, so the Python layer defines the
  // exceptions and the order of args must match their constructors. The error is only set here,
  // not thrown, as pybind11 expects of a translator.
  const py::object type = py::module_::import("horalux._errors").attr(name);
  const py::object error = type(std::forward<Args>(args)...);
  PyErr_SetObject(type.ptr(), error.ptr());
}

// The messages quote the caller's and the system's texts (a path, a
// back-end's or a bus's name, the library's sentence about a state file):
// their control characters come out written out, not obeyed by a terminal.
void TranslateFailures(std::exception_ptr failure) {
  // An exception of another type passes out of this function, and pybind11 then offers it to its
  // other translators. The four types caught do not derive from one another, so the order of the
  // handlers does not matter.
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const horaluxpy::BusFailure& e) {
    // written lets the caller see how far a write got. The optional fields of the cause arrive in
    // Python as None when they are not set.
    Raise("BusError", chipops::ShownText(e.what()), e.cause.code, e.written, e.cause.token, e.cause.errorNumber,
          e.cause.reg, e.cause.address, e.cause.message);
  } catch (const horaluxpy::PortFailure& e) {
    Raise("PortError", chipops::ShownText(e.what()), e.cause.code, e.cause.token, e.cause.errorNumber);
  } catch (const horaluxpy::ChipFailure& e) {
    Raise("Error", chipops::ShownText(e.what()));
  } catch (const horaluxpy::ArgumentFailure& e) {
    // Bad arguments become Python's own ValueError, not a class of the package.
    PyErr_SetString(PyExc_ValueError, chipops::ShownText(e.what()).c_str());
  }
}

py::bytes Bytes(const std::vector<uint8_t>& data) {
  // The length is passed explicitly, so zero bytes within the data are kept. This makes a Python
  // object: call it with the GIL held, after WithoutGil has returned.
  return py::bytes(reinterpret_cast<const char*>(data.data()), data.size());
}

// Copies the bytes out of the Python object. Callers do this before releasing the GIL, so the work
// on the chip touches no Python memory.
std::vector<uint8_t> Vector(const py::bytes& data) {
  const std::string text = data;
  return std::vector<uint8_t>(text.begin(), text.end());
}

// (year, month, day, hour 0-23, minute, second, hours12, pm, valid, text,
// problem): problem says which register holds what when not valid.
using ClockTuple = std::tuple<int, int, int, int, int, int, bool, bool, bool, std::string, std::string>;
// The record's year counts from 2000, so 24 comes out as 2024. An hour kept in 12-hour mode is
// converted to 0-23, while hours12 and pm still tell how the chip holds it. An invalid record is
// not refused: its fields are passed on with valid false, and the Python layer decides what to do
// with them.
ClockTuple ClockFields(const udevice::ClockRecord& record, const std::string& problem = std::string()) {
  return {record.Year + 2000,         record.Month,   record.Day,
          chipops::Hour24(record),    record.Minute,  record.Second,
          record.Hours12 != 0,        record.PM != 0, chipops::IsValidClock(record),
          chipops::ClockText(record), problem};
}

// (base, device, modes, holder) of the ports the back-end reaches, and the
// back-end's name.
std::tuple<std::vector<std::tuple<int, std::string, std::string, std::string>>, std::string> Ports(
    const std::optional<std::string>& backend) {
  chipops::SystemView system = chipops::HostSystem();
  if (backend) {
    // The lookup is copied before it is replaced, because the new one falls back on it for every
    // other variable; calling system.variable there instead would recurse without end. The
    // caller's back-end thus overrides the variable for this listing alone, and the process's
    // environment stays as it is.
    const auto host = system.variable;
    system.variable = [host, backend](const std::string& name) {
      return name == discovery::kBackendVariable ? *backend : host(name);
    };
  }
  std::vector<std::tuple<int, std::string, std::string, std::string>> ports;
  for (const chipops::PortInfo& port : chipops::ListPorts(system)) {
    ports.emplace_back(port.base, port.device, port.modes, port.holder);
  }
  // Asks through the same lookup the listing used, so the name reported agrees with the ports; an
  // empty answer means the default back-end.
  std::string used = system.variable(discovery::kBackendVariable);
  return {ports, used.empty() ? discovery::kDefaultBackend.name : used};
}

// (number, device, adapter's name) of the kernel's I2C buses.
std::vector<std::tuple<unsigned, std::string, std::string>> Buses() {
  discovery::HostFiles files;
  std::vector<std::tuple<unsigned, std::string, std::string>> buses;
  for (const discovery::I2cBus& bus : discovery::I2cBuses(files))
    buses.emplace_back(bus.number, bus.Device(), bus.name);
  return buses;
}

// (address, read, length, data) of each message: a read's length, a write's data.
using MessageTuple = std::tuple<int, bool, int, py::bytes>;

// "auto", "read" or "quick": which probes a scan makes.
chipops::ProbeChoice ProbeChoiceNamed(const std::string& mode) {
  // The match is exact, including case.
  if (mode == "auto") return chipops::ProbeChoice::kAuto;
  if (mode == "read") return chipops::ProbeChoice::kRead;
  if (mode == "quick") return chipops::ProbeChoice::kQuick;
  throw horaluxpy::ArgumentFailure("mode must be \"auto\", \"read\" or \"quick\", not \"" + mode + "\"");
}

}  // namespace

PYBIND11_MODULE(_horalux, m) {
  m.doc() = "The Horalux clock chip's operations over the wirelink library (use the horalux package)";
  m.attr("__version__") = HORALUX_VERSION_TEXT;
  m.attr("RAM_SIZE") = HORALUX_RAM_SIZE;
  m.attr("DEFAULT_PORT") = HORALUX_PORT_BASE_DEFAULT;
  m.attr("DEFAULT_RETRIES") = chipops::kDefaultRetries;
  m.attr("DEFAULT_DELAY_MS") = chipops::kDefaultReadDelayMs;
  m.attr("REGISTER_COUNT") = udevice::RegisterCount;
  // Must be registered for the failures thrown by the methods below to arrive as the package's
  // exceptions. It runs with the GIL held, since WithoutGil takes the GIL back before rethrowing.
  py::register_exception_translator(TranslateFailures);

  // Unlike the methods of Connection, these two keep the GIL for the whole call.
  m.def("ports", &Ports, py::arg("backend") = py::none());
  m.def("buses", &Buses);

  py::class_<Connection>(m, "Connection")
      .def(py::init([](std::optional<uint32_t> port, int sub, std::optional<std::string> backend,
                       std::optional<std::string> bus, int retries, int delayMs,
                       std::map<std::string, std::string> bench) {
             // LinkFor refuses bad or contradictory choices before anything is opened.
             horaluxpy::OpenOptions options;
             options.port = port;
             options.sub = sub;
             options.backend = std::move(backend);
             options.bus = std::move(bus);
             options.bench = std::move(bench);
             options.retries = retries;
             options.delayMs = delayMs;
             // The variables are read with the GIL held: Python's os.environ
             // changes them under it.
             discovery::LinkOptions link = horaluxpy::LinkFor(options);
             // Opening may block, so other Python threads run meanwhile. A Connection cannot be
             // copied, hence the unique_ptr, which pybind11 takes over as the object's owner.
             return WithoutGil([&] { return std::make_unique<Connection>(options, std::move(link)); });
           }),
           py::arg("port"), py::arg("sub"), py::arg("backend"), py::arg("bus"), py::arg("retries"), py::arg("delay_ms"),
           py::arg("bench"))
      .def("close", [](Connection& c) { WithoutGil([&c] { c.Close(); }); })
      .def_property_readonly("closed", [](Connection& c) { return WithoutGil([&c] { return c.Closed(); }); })
      .def_property_readonly("port", [](const Connection& c) { return c.options().PortBase(); })
      .def_property_readonly("place", &Connection::PlaceText)
      .def_property_readonly("sub", [](const Connection& c) { return c.options().sub; })
      .def("read",
           [](Connection& c, int reg, int count) { return Bytes(WithoutGil([&] { return c.Read(reg, count); })); })
      .def("write",
           [](Connection& c, int reg, const py::bytes& data) {
             const std::vector<uint8_t> bytes = Vector(data);
             WithoutGil([&] { c.Write(reg, bytes); });
           })
      .def("clock",
           [](Connection& c) {
             std::string problem;
             // problem is a plain C++ string, so it may be filled while the GIL is released; the
             // tuple is built from it afterwards.
             const udevice::ClockRecord record = WithoutGil([&] { return c.Clock(&problem); });
             return ClockFields(record, problem);
           })
      .def("set_clock",
           [](Connection& c, int year, int month, int day, int hour, int minute, int second, bool hours12) {
             chipops::ClockInput input;
             input.year = year;
             input.month = month;
             input.day = day;
             input.hour = hour;
             input.minute = minute;
             input.second = second;
             // The values go in unchecked: SetClock does the range checks and throws before
             // writing. The fields returned come from the record it hands back, not from the
             // arguments, and the problem text stays empty.
             return ClockFields(WithoutGil([&] { return c.SetClock(input, hours12); }));
           })
      .def("ram", [](Connection& c) { return Bytes(WithoutGil([&c] { return c.Ram(); })); })
      .def("write_ram",
           [](Connection& c, const py::bytes& data) {
             const std::vector<uint8_t> bytes = Vector(data);
             WithoutGil([&] { c.WriteRam(bytes); });
           })
      .def("temperature",
           [](Connection& c) {
             // The decoder expects a whole register image, so the two bytes read are put at their
             // own register's place in a zeroed one. This avoids reading all registers for one
             // value.
             udevice::RegisterImage image{};
             const std::vector<uint8_t> data = WithoutGil([&c] { return c.Read(udevice::RegTemperatureHigh, 2); });
             std::copy(data.begin(), data.end(), image.begin() + udevice::RegTemperatureHigh);
             return chipops::TemperatureCelsius(udevice::DecodeTemperature(image));
           })
      .def("counter",
           [](Connection& c) {
             udevice::RegisterImage image{};
             // All four bytes are fetched in one call, then decoded from their place in the image
             // as for the temperature; separate calls would let another thread's operation in
             // between.
             const std::vector<uint8_t> data = WithoutGil([&c] { return c.Read(udevice::RegCounterB3, 4); });
             std::copy(data.begin(), data.end(), image.begin() + udevice::RegCounterB3);
             return udevice::DecodeCounter(image);
           })
      .def("read_all",
           [](Connection& c) {
             const udevice::RegisterImage image = WithoutGil([&c] { return c.ReadAll(); });
             return py::bytes(reinterpret_cast<const char*>(image.data()), image.size());
           })
      .def("dump_json",
           [](Connection& c) {
             int attempts = 0;
             // attempts is filled in by ReadAll and goes into the record, which so shows whether
             // the read had to be repeated.
             const udevice::RegisterImage image = WithoutGil([&] { return c.ReadAll(&attempts); });
             return chipops::DumpRecordJson(c.options().PortBase(), c.options().sub, image, attempts);
           })
      .def("detect", [](Connection& c) { return WithoutGil([&c] { return c.Detect(); }); })
      .def("transfer",
           [](Connection& c, const std::vector<MessageTuple>& messages, bool force) {
             std::vector<horaluxpy::TransferMessage> made;
             for (const MessageTuple& message : messages) {
               horaluxpy::TransferMessage one;
               // The data is skipped in the tie because it is a py::bytes and needs converting.
               // All Python objects are turned into C++ values in this loop, before the GIL is
               // released.
               std::tie(one.address, one.read, one.length, std::ignore) = message;
               one.data = Vector(std::get<3>(message));
               made.push_back(std::move(one));
             }
             // made is moved into the call and must not be used afterwards.
             const std::vector<std::vector<uint8_t>> received =
                 WithoutGil([&] { return c.Transfer(std::move(made), force); });
             // Holds one entry for each read, none for the writes: a write of one register byte
             // followed by a read of 2 gives a list with a single bytes object of length 2.
             py::list reads;
             for (const std::vector<uint8_t>& data : received) reads.append(Bytes(data));
             return reads;
           })
      .def("scan",
           [](Connection& c, int first, int last, const std::string& mode, bool force) {
             // Converted first, so that an unknown mode raises ValueError before the bus is
             // touched.
             const chipops::ProbeChoice choice = ProbeChoiceNamed(mode);
             return WithoutGil([&] { return c.Scan(first, last, choice, force); });
           })
      .def("drift", &horaluxpy::MeasureDrift, py::arg("seconds"), py::arg("progress"));
}
