#pragma once
// Workbooks for the import tests, written by an independent writer (openpyxl, run with the
// system's Python) from a script the test gives.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace nimbora::test {

inline std::string readBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs `script` (Python, with `out` bound to the output path and openpyxl imported) and returns
// the bytes it wrote.
inline std::string python(const std::filesystem::path& dir, const std::string& name, const std::string& script) {
  const auto py = dir / (name + ".py");
  const auto out = dir / name;
  {
    std::ofstream f(py);
    f << "import sys, datetime, openpyxl\nout = sys.argv[1]\n" << script << "\n";
  }
  const std::string cmd = "/usr/bin/python3 '" + py.string() + "' '" + out.string() + "'";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("python falhou: " + name);
  return readBytes(out);
}

}  // namespace nimbora::test
