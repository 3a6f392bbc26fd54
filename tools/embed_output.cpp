/*
 * Supports tools that turn files into C++ source. It reads a whole file as bytes, prints them as a
 * constexpr array, and rewrites an output file only when the generated text differs. It also wraps
 * a tool's body so that errors become an exit status.
 */
#include "embed_output.hpp"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace nimbra::tools {

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Only badbit counts as failure, because reaching end of file is the normal way the copy stops.
  if (in.bad()) throw std::runtime_error("cannot read " + path.string());
  return bytes;
}

void write_byte_array(std::ostream& out, std::string_view name, std::span<const std::uint8_t> bytes) {
  out << "constexpr std::uint8_t " << name << "[] = {";
  // Each cell such as " 0x1f," needs six characters plus the terminator.
  char cell[8];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Sixteen bytes go on each line, so byte 16 starts the second line.
    if (i % 16 == 0) out << "\n   ";
    std::snprintf(cell, sizeof cell, " 0x%02x,", bytes[i]);
    out << cell;
  }
  out << "\n};\n";
}

void write_file_if_changed(const std::filesystem::path& path, const std::string& content) {
  {
    std::ifstream old(path, std::ios::binary);
    if (old) {
      std::ostringstream current;
      current << old.rdbuf();
      if (current.str() == content) return;
    }
  }
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // The stream state after flushing also reflects any failure during the earlier write.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

int run_tool(std::string_view tool, const std::function<void()>& body) {
  try {
    body();
    return 0;
  } catch (const std::exception& error) {
    std::cerr << tool << ": " << error.what() << '\n';
  } catch (...) {
    std::cerr << tool << ": unknown error\n";
  }
  return 1;
}

}  // namespace nimbra::tools
