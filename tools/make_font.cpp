// Build step: reads a PSF console font (gzip-compressed, with a Unicode table) and writes a C++
// source holding the 8 x 8 glyphs of code page 437, looked up through each code's Unicode
// character. A character the font lacks gets a filled box.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "console/cp437.h"

namespace {

std::vector<std::uint8_t> ReadGzip(const char* path) {
  std::vector<std::uint8_t> data;
  gzFile file = gzopen(path, "rb");
  if (file == nullptr) return data;
  std::uint8_t buffer[4096];
  int n;
  while ((n = gzread(file, buffer, sizeof buffer)) > 0) data.insert(data.end(), buffer, buffer + n);
  gzclose(file);
  return data;
}

// Unicode character -> glyph index, from a PSF1 or PSF2 Unicode table.
bool ReadFont(const std::vector<std::uint8_t>& data, std::vector<std::vector<std::uint8_t>>& glyphs,
              std::map<char32_t, std::size_t>& index) {
  std::size_t count, size, height, offset;
  bool psf2;
  auto u32 = [&](std::size_t at) {
    return std::uint32_t(data[at]) | std::uint32_t(data[at + 1]) << 8 |
           std::uint32_t(data[at + 2]) << 16 | std::uint32_t(data[at + 3]) << 24;
  };
  if (data.size() >= 4 && data[0] == 0x36 && data[1] == 0x04) {
    psf2 = false;
    if ((data[2] & 0x02) == 0) return false;
    count = (data[2] & 0x01) ? 512 : 256;
    size = height = data[3];
    offset = 4;
  } else if (data.size() >= 32 && u32(0) == 0x864ab572u) {
    psf2 = true;
    if ((u32(12) & 1) == 0) return false;
    offset = u32(8);
    count = u32(16);
    size = u32(20);
    height = u32(24);
    if (u32(28) != 8) return false;
  } else {
    return false;
  }
  if (height != 8 || offset + count * size > data.size()) return false;
  for (std::size_t g = 0; g < count; ++g) {
    glyphs.emplace_back(data.begin() + offset + g * size, data.begin() + offset + (g + 1) * size);
  }
  std::size_t at = offset + count * size;
  std::size_t glyph = 0;
  bool in_sequence = false;
  while (glyph < count && at < data.size()) {
    if (!psf2) {
      if (at + 1 >= data.size()) break;
      char32_t code = data[at] | data[at + 1] << 8;
      at += 2;
      if (code == 0xFFFF) {
        ++glyph;
        in_sequence = false;
      } else if (code == 0xFFFE) {
        in_sequence = true;
      } else if (!in_sequence) {
        index.emplace(code, glyph);
      }
      continue;
    }
    std::uint8_t byte = data[at];
    if (byte == 0xFF) {
      ++glyph;
      in_sequence = false;
      ++at;
      continue;
    }
    if (byte == 0xFE) {
      in_sequence = true;
      ++at;
      continue;
    }
    int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
    char32_t code = extra == 0 ? byte : byte & (0x3F >> extra);
    ++at;
    for (int i = 0; i < extra && at < data.size(); ++i) code = (code << 6) | (data[at++] & 0x3F);
    if (!in_sequence) index.emplace(code, glyph);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_font FONT.psf.gz OUTPUT.cpp\n");
    return 2;
  }
  std::vector<std::vector<std::uint8_t>> glyphs;
  std::map<char32_t, std::size_t> index;
  if (!ReadFont(ReadGzip(argv[1]), glyphs, index)) {
    std::fprintf(stderr, "make_font: %s is not an 8 x 8 PSF font with a Unicode table\n", argv[1]);
    return 1;
  }
  std::ofstream out(argv[2]);
  out << "// Generated at build time from " << argv[1] << "; do not edit.\n"
      << "#include \"console/font.h\"\n\nnamespace quennick {\nnamespace {\n"
      << "const std::array<Glyph, 256> Glyphs = {{\n";
  int missing = 0;
  for (int code = 0; code < 256; ++code) {
    auto found = index.find(quennick::Cp437ToUnicode(static_cast<std::uint8_t>(code)));
    out << "    {{";
    for (int row = 0; row < 8; ++row) {
      unsigned bits = found == index.end() ? 0xFFu : glyphs[found->second][row];
      out << (row ? ", " : "") << bits;
    }
    out << "}},\n";
    if (found == index.end()) ++missing;
  }
  out << "}};\n}  // namespace\n\nconst Glyph& GlyphOf(std::uint8_t code) { return Glyphs[code]; "
         "}\n"
      << "\n}  // namespace quennick\n";
  std::printf("make_font: %d of 256 characters drawn as a box\n", missing);
  return out ? 0 : 1;
}
