// Build step: draws the program's title in its double frame with the console's own routines,
// as the menu screen does, and writes the top-left 48 x 48 pixels of the 640 x 200 screen as a
// PNG and as an SVG of one square per pixel run, so that the icon is the program's own picture.
// Usage: make_icon VERSION OUT.png OUT.svg
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/screen.h"

namespace {

constexpr int kIconSize = 48;

// Six text cells a side: the frames run through the outer cells, the text fills the inner four.
void DrawIcon(const std::string& version) {
  quennick::InitScreen();
  quennick::DrawBox(0, 0, kIconSize - 1, kIconSize - 1, 9);
  quennick::DrawBox(2, 2, kIconSize - 3, kIconSize - 3, 12);
  quennick::SetColour(14);
  quennick::PlaceCursor(2, 2);
  quennick::WriteText("Quen");
  quennick::PlaceCursor(3, 2);
  quennick::WriteText("nick");
  quennick::SetColour(15);
  quennick::PlaceCursor(5, 2);
  quennick::WriteText(version);
}

// The icon's pixels as colour numbers, row by row.
std::vector<std::uint8_t> IconPixels() {
  std::vector<std::uint8_t> pixels;
  quennick::PeekScreen([&](const quennick::ScreenView& view) {
    for (int y = 0; y < kIconSize; ++y) {
      for (int x = 0; x < kIconSize; ++x) pixels.push_back(view.Pixel(x, y));
    }
  });
  return pixels;
}

void PutChunk(std::string& out, const char* type, const std::vector<unsigned char>& data) {
  auto put32 = [&](std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
  };
  put32(static_cast<std::uint32_t>(data.size()));
  out.append(type, 4);
  out.append(data.begin(), data.end());
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  // zlib's crc32 answers 0 for a null buffer, which an empty vector may hold.
  if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
  put32(static_cast<std::uint32_t>(crc));
}

// An 8-bit RGB PNG, every row with filter type 0.
bool WritePng(const char* path, const std::vector<std::uint8_t>& pixels) {
  std::vector<unsigned char> raw;
  for (int y = 0; y < kIconSize; ++y) {
    raw.push_back(0);
    for (int x = 0; x < kIconSize; ++x) {
      std::uint32_t rgb = quennick::Palette[pixels[y * kIconSize + x]];
      for (int shift = 16; shift >= 0; shift -= 8)
        raw.push_back(static_cast<unsigned char>(rgb >> shift));
    }
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<unsigned char> packed(size);
  if (compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) {
    return false;
  }
  packed.resize(size);
  std::string png = "\x89PNG\r\n\x1a\n";
  PutChunk(png, "IHDR", {0, 0, 0, kIconSize, 0, 0, 0, kIconSize, 8, 2, 0, 0, 0});
  PutChunk(png, "IDAT", packed);
  PutChunk(png, "IEND", {});
  std::ofstream out(path, std::ios::binary);
  out.write(png.data(), static_cast<std::streamsize>(png.size()));
  return static_cast<bool>(out.flush());
}

// A black square with one rectangle for each run of same-coloured pixels in a row.
bool WriteSvg(const char* path, const std::vector<std::uint8_t>& pixels) {
  std::ofstream out(path);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kIconSize << "\" height=\""
      << kIconSize << "\" viewBox=\"0 0 " << kIconSize << ' ' << kIconSize
      << "\" shape-rendering=\"crispEdges\">\n"
      << "<title>Quennick</title>\n"
      << "<rect width=\"" << kIconSize << "\" height=\"" << kIconSize << "\" fill=\"#000000\"/>\n";
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize;) {
      std::uint8_t colour = pixels[y * kIconSize + x];
      int end = x + 1;
      while (end < kIconSize && pixels[y * kIconSize + end] == colour) ++end;
      if (colour != 0) {
        char fill[8];
        std::snprintf(fill, sizeof fill, "#%06X", static_cast<unsigned>(quennick::Palette[colour]));
        out << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << end - x
            << "\" height=\"1\" fill=\"" << fill << "\"/>\n";
      }
      x = end;
    }
  }
  out << "</svg>\n";
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_icon VERSION OUT.png OUT.svg\n");
    return 2;
  }
  DrawIcon(argv[1]);
  std::vector<std::uint8_t> pixels = IconPixels();
  if (!WritePng(argv[2], pixels) || !WriteSvg(argv[3], pixels)) {
    std::fprintf(stderr, "make_icon: could not write the icon\n");
    return 1;
  }
  return 0;
}
