// A file tree of the test's own for the kernel scan: files by path, and a
// folder lists the names one level below it. The port list's tests read the
// same tree through their SystemView.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "KernelPorts.h"

namespace discovery::testing {

class FakeProcFiles : public KernelFiles {
 public:
  std::map<std::string, std::string> files;

  std::vector<std::string> ListFolder(const std::string& path) override {
    std::vector<std::string> names;
    for (const auto& [file, text] : files) {
      if (file.rfind(path + "/", 0) != 0) continue;
      const std::string name = file.substr(path.size() + 1, file.find('/', path.size() + 1) - path.size() - 1);
      if (names.empty() || names.back() != name) names.push_back(name);
    }
    return names;
  }
  bool ReadTextFile(const std::string& path, std::string& text) override {
    const auto found = files.find(path);
    if (found == files.end()) return false;
    text = found->second;
    return true;
  }
};

}  // namespace discovery::testing
