// Variables and a /proc tree of the test's own, as the port list and the
// diagnosis of a failed open read them through a SystemView.
#pragma once

#include <map>
#include <string>

#include "FakeProcFiles.h"
#include "PortList.h"

namespace chipops::testing {

struct FakeSystem {
  std::map<std::string, std::string> variables;
  // The /proc tree the kernel scan reads.
  mutable discovery::testing::FakeProcFiles proc;

  chipops::SystemView View() const {
    chipops::SystemView view;
    view.variable = [this](const std::string& name) {
      const auto found = variables.find(name);
      return found == variables.end() ? std::string() : found->second;
    };
    view.listFolder = [this](const std::string& path) { return proc.ListFolder(path); };
    view.readFile = [this](const std::string& path, std::string& text) { return proc.ReadTextFile(path, text); };
    return view;
  }
};

}  // namespace chipops::testing
