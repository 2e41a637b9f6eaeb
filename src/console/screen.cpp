/*
 * Keeps the picture as three things that change together under one mutex: the framebuffer, the
 * table of last written characters, and the rectangle changed since TakeScreen last ran. A writer
 * alters the pixels, updates the table where it puts or moves text, and widens the rectangle.
 * Lines and exclusive-or marks leave the table alone, so CellShowsCharacter can find them by
 * comparing pixels with the recorded glyph. Readers are called back with the lock held.
 */
#include "console/screen.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace quennick {

const std::array<std::uint32_t, 16> Palette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

namespace {

std::mutex screen_lock;
std::array<std::uint8_t, ScreenWidth * ScreenHeight> pixels{};
std::array<ScreenCell, Columns * Rows> cells{};
PixelRect damage;

// How many ScreenBatch objects this thread holds; the lock is held while it is above 0.
thread_local int batch_depth = 0;

// The lock as the writers take it: already held where this thread has a batch.
class WriterLock {
 public:
  WriterLock() {
    // A std::mutex must not be locked twice by one thread, so inside a batch the writer relies on
    // the batch's lock. The destructor tests the depth again, so a batch may not begin or end
    // while a WriterLock lives.
    if (batch_depth == 0) screen_lock.lock();
  }
  ~WriterLock() {
    if (batch_depth == 0) screen_lock.unlock();
  }
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;
};

void Damage(int x0, int y0, int x1, int y1) {
  // An empty rectangle is replaced, not joined: its zeros would stretch the union to the top left
  // corner. Otherwise the result is one bounding box, which may take in unchanged pixels between
  // two distant writes.
  if (damage.Empty()) {
    damage = {x0, y0, x1, y1};
  } else {
    damage = {std::min(damage.x0, x0), std::min(damage.y0, y0), std::max(damage.x1, x1),
              std::max(damage.y1, y1)};
  }
}

void DamageCell(int row, int column) {
  Damage((column - 1) * 8, (row - 1) * 8, column * 8, row * 8);
}

std::uint8_t* CellOrigin(int row, int column) {
  return &pixels[(row - 1) * 8 * ScreenWidth + (column - 1) * 8];
}

}  // namespace

bool ScreenView::CellShowsCharacter(int row, int column) const {
  const ScreenCell& cell = Cell(row, column);
  const Glyph& glyph = GlyphOf(cell.character);
  const std::uint8_t* origin = &pixels[(row - 1) * 8 * ScreenWidth + (column - 1) * 8];
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      if (origin[y * ScreenWidth + x] != (GlyphBit(glyph, x, y) ? cell.colour : 0)) return false;
    }
  }
  return true;
}

void PeekScreen(const std::function<void(const ScreenView&)>& reader) {
  // The reader runs with the mutex held, so it must not call a writer or another reader function,
  // nor may this thread hold a batch. The view refers to the live arrays and must not outlive the
  // call.
  std::lock_guard lock(screen_lock);
  reader(ScreenView{pixels, cells, damage});
}

void TakeScreen(const std::function<void(const ScreenView&)>& reader) {
  std::lock_guard lock(screen_lock);
  reader(ScreenView{pixels, cells, damage});
  // Cleared under the same lock as the read, so a write cannot fall between the two and lose its
  // damage.
  damage = {};
}

ScreenBatch::ScreenBatch() {
  if (batch_depth++ == 0) screen_lock.lock();
}

ScreenBatch::~ScreenBatch() {
  if (--batch_depth == 0) screen_lock.unlock();
}

void ScreenClear() {
  WriterLock lock;
  pixels.fill(0);
  cells.fill(ScreenCell{});
  Damage(0, 0, ScreenWidth, ScreenHeight);
}

void ScreenDrawCharacter(int row, int column, std::uint8_t character, std::uint8_t colour) {
  WriterLock lock;
  const Glyph& glyph = GlyphOf(character);
  std::uint8_t* origin = CellOrigin(row, column);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      origin[y * ScreenWidth + x] = GlyphBit(glyph, x, y) ? colour : 0;
    }
  }
  cells[(row - 1) * Columns + column - 1] = {character, colour};
  DamageCell(row, column);
}

void ScreenXorCharacter(int row, int column, std::uint8_t character, std::uint8_t colour) {
  WriterLock lock;
  const Glyph& glyph = GlyphOf(character);
  std::uint8_t* origin = CellOrigin(row, column);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      // Repeating the call undoes it: colour 14 over a pixel of 7 gives 9, and 14 over 9 gives 7
      // again.
      if (GlyphBit(glyph, x, y)) origin[y * ScreenWidth + x] ^= colour;
    }
  }
  DamageCell(row, column);
}

void ScreenScrollUp(int rows) {
  if (rows <= 0) return;
  WriterLock lock;
  // The text rows that survive: 23 for a scroll by 1, none from 24 on. The moves below then start
  // at row index 24 - kept, which stays inside the arrays even at 24 because row 25 follows.
  const int kept = std::max(0, ScrollRows - rows);
  constexpr std::size_t TextRow = 8 * ScreenWidth;
  std::memmove(&pixels[0], &pixels[(ScrollRows - kept) * TextRow], kept * TextRow);
  std::memset(&pixels[kept * TextRow], 0, (ScrollRows - kept) * TextRow);
  std::copy(cells.begin() + (ScrollRows - kept) * Columns, cells.begin() + ScrollRows * Columns,
            cells.begin());
  std::fill(cells.begin() + kept * Columns, cells.begin() + ScrollRows * Columns, ScreenCell{});
  Damage(0, 0, ScreenWidth, ScrollRows * 8);
}

void ScreenHorizontalLine(int x0, int x1, int y, std::uint8_t colour) {
  if (x0 > x1) std::swap(x0, x1);
  x0 = std::max(x0, 0);
  x1 = std::min(x1, ScreenWidth - 1);
  // Tested after the clipping, which turns a run wholly off the screen into x0 > x1: 700 to 710
  // becomes 700 to 639.
  if (y < 0 || y >= ScreenHeight || x0 > x1) return;
  WriterLock lock;
  std::fill(&pixels[y * ScreenWidth + x0], &pixels[y * ScreenWidth + x1] + 1, colour);
  Damage(x0, y, x1 + 1, y + 1);
}

void ScreenVerticalLine(int x, int y0, int y1, std::uint8_t colour) {
  if (y0 > y1) std::swap(y0, y1);
  y0 = std::max(y0, 0);
  y1 = std::min(y1, ScreenHeight - 1);
  if (x < 0 || x >= ScreenWidth || y0 > y1) return;
  WriterLock lock;
  for (int y = y0; y <= y1; ++y) pixels[y * ScreenWidth + x] = colour;
  Damage(x, y0, x + 1, y1 + 1);
}

}  // namespace quennick
