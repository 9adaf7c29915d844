// Costs of the raster operations a full redraw of the screen is made of.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/graphics.h"
#include "../tests/unit/raster_calls.h"

namespace {

// The benchmarks below call this before their timing loop and grClose after it, so opening and
// closing the screen stay out of the measured time.
void startScreen() { grInit(grDetect, 0, ""); }

void DesktopFill(benchmark::State& state) {
  startScreen();
  grSetFillStyle(grHeavyCrossHatch, 3);
  for (auto _ : state) grBar(0, 0, 639, 479);
  grClose();
}
BENCHMARK(DesktopFill);

void SaveAndRestoreScreen(benchmark::State& state) {
  startScreen();
  // Declared outside the loop, so the same vector receives the image in each iteration.
  std::vector<std::uint8_t> image;
  for (auto _ : state) {
    grGetImage(0, 0, 639, 479, image);
    grPutImage(0, 0, image, grCopyPut);
  }
  grClose();
}
BENCHMARK(SaveAndRestoreScreen);

void StrokedTextPage(benchmark::State& state) {
  startScreen();
  grSetColour(0);
  grSetTextStyle(grSmallFont, 0, 4);
  const std::string line = "Pole 12:  -1.234567890E-0001  +9.876543210E-0001 j   |z| = 0.99";
  // Rows lie 8 pixels apart, so the last of the 56 starts at 55 * 8 = 440.
  for (auto _ : state)
    for (int row = 0; row < 56; ++row) grOutTextXY(3, row * 8, line);
  grClose();
}
BENCHMARK(StrokedTextPage);

void BitmapTextPage(benchmark::State& state) {
  startScreen();
  grSetColour(0);
  const std::string line(80, 'W');
  // The 60 rows start 8 pixels apart, the last at 59 * 8 = 472, to cover the height of 480.
  for (auto _ : state)
    for (int row = 0; row < 60; ++row) grOutTextXY(0, row * 8, line);
  grClose();
}
BENCHMARK(BitmapTextPage);

void FloodFillScreen(benchmark::State& state) {
  startScreen();
  for (auto _ : state) {
    grSetFillStyle(grSolidFill, state.iterations() % 2 ? 1 : 2);
    // The seed is the middle of the screen.
    grFloodFill(320, 240, 15);
  }
  grClose();
}
BENCHMARK(FloodFillScreen);

}  // namespace

BENCHMARK_MAIN();
