/*
 * Encodes the top-left part of the screen as a PNG held in a string. ScreenPng turns pixels into
 * palette colours inside PeekScreen's callback, deflates the rows once that returns, then has
 * PutChunk frame header, data and end marker in the order PNG requires.
 */
#include "screen_png.h"

#include <zlib.h>

#include <cstdint>
#include <vector>

#include "console/screen.h"

namespace quennick {
namespace {

void PutChunk(std::string& out, const char* type, const std::vector<unsigned char>& data) {
  auto put32 = [&](std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
  };
  // The length counts the data alone: 13 for IHDR, 0 for IEND.
  put32(static_cast<std::uint32_t>(data.size()));
  out.append(type, 4);
  out.append(data.begin(), data.end());
  // The CRC leaves out the length; the data's call continues from the type's value.
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  // zlib's crc32 answers 0 for a null buffer, which an empty vector may hold.
  if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
  put32(static_cast<std::uint32_t>(crc));
}

void Put32(std::vector<unsigned char>& out, int v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<unsigned char>(v >> shift));
}

}  // namespace

std::string ScreenPng(int width, int height) {
  // Every row starts with filter type 0.
  std::vector<unsigned char> raw;
  PeekScreen([&](const ScreenView& view) {
    for (int y = 0; y < height; ++y) {
      // A 48 x 48 picture takes 48 * (1 + 3 * 48) = 6960 bytes.
      raw.push_back(0);
      for (int x = 0; x < width; ++x) {
        std::uint32_t rgb = Palette[view.Pixel(x, y)];
        for (int shift = 16; shift >= 0; shift -= 8)
          raw.push_back(static_cast<unsigned char>(rgb >> shift));
      }
    }
  });
  // compress2 reads size as the buffer's capacity and overwrites it with the packed length, hence
  // the resize.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<unsigned char> packed(size);
  compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9);
  packed.resize(size);
  std::vector<unsigned char> header;
  Put32(header, width);
  Put32(header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
  std::string png = "\x89PNG\r\n\x1a\n";
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", packed);
  PutChunk(png, "IEND", {});
  return png;
}

}  // namespace quennick
