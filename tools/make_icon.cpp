// Build step: draws the program's title in its double frame with the console's own routines,
// as the menu screen does, and writes the top-left 48 x 48 pixels of the 640 x 200 screen as a
// PNG and as an SVG of one square per pixel run, so that the icon is the program's own picture.
// Usage: make_icon VERSION OUT.png OUT.svg
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/screen.h"
#include "screen_png.h"

namespace {

constexpr int IconSize = 48;

// Six text cells a side: the frames run through the outer cells, the text fills the inner four.
void DrawIcon(const std::string& version) {
  quennick::InitScreen();
  quennick::DrawBox(0, 0, IconSize - 1, IconSize - 1, 9);
  quennick::DrawBox(2, 2, IconSize - 3, IconSize - 3, 12);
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
    for (int y = 0; y < IconSize; ++y) {
      for (int x = 0; x < IconSize; ++x) pixels.push_back(view.Pixel(x, y));
    }
  });
  return pixels;
}

bool WritePng(const char* path) {
  std::string png = quennick::ScreenPng(IconSize, IconSize);
  std::ofstream out(path, std::ios::binary);
  out.write(png.data(), static_cast<std::streamsize>(png.size()));
  return static_cast<bool>(out.flush());
}

// A black square with one rectangle for each run of same-coloured pixels in a row.
bool WriteSvg(const char* path, const std::vector<std::uint8_t>& pixels) {
  std::ofstream out(path);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << IconSize << "\" height=\""
      << IconSize << "\" viewBox=\"0 0 " << IconSize << ' ' << IconSize
      << "\" shape-rendering=\"crispEdges\">\n"
      << "<title>Quennick</title>\n"
      << "<rect width=\"" << IconSize << "\" height=\"" << IconSize << "\" fill=\"#000000\"/>\n";
  for (int y = 0; y < IconSize; ++y) {
    for (int x = 0; x < IconSize;) {
      std::uint8_t colour = pixels[y * IconSize + x];
      int end = x + 1;
      while (end < IconSize && pixels[y * IconSize + end] == colour) ++end;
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
  if (!WritePng(argv[2]) || !WriteSvg(argv[3], pixels)) {
    std::fprintf(stderr, "make_icon: could not write the icon\n");
    return 1;
  }
  return 0;
}
