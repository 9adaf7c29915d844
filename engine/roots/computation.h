#pragma once
// What a long computation (root finder, frequency sweep) is given to talk to
// the world: a query whether a key is waiting (which must not take the key)
// and the sinks of its log text.
#include <functional>
#include <string_view>

struct ComputationIo {
  std::function<bool()> keyWaiting;
  // Text without a line end (progress) and whole lines (logLine).
  std::function<void(std::string_view)> write;
  std::function<void(std::string_view)> line;

  bool keyIsWaiting() const { return keyWaiting && keyWaiting(); }
  void writeText(std::string_view text) const {
    if (write) write(text);
  }
  void writeLine(std::string_view text) const {
    if (line) line(text);
  }
};
