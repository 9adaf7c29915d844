#pragma once
// What a computation is given to talk to the world: a query whether a key
// is waiting (which must not take the key) and the sinks of its log text,
// pieces of progress written as they are and whole lines. Every member may
// be empty: nothing is asked or written then.
#include <functional>
#include <string>
#include <string_view>
#include <utility>

// Receives text as it is written.
using TextSink = std::function<void(std::string_view)>;

struct ComputationIo {
  std::function<bool()> keyWaiting;
  TextSink write;  // text without a line end (progress)
  TextSink line;   // whole lines, given without their line end

  ComputationIo() = default;
  ComputationIo(TextSink lines, TextSink texts) : write(std::move(texts)), line(std::move(lines)) {}
  // One sink for both, which gets the lines with their CR LF.
  ComputationIo(const TextSink& all)  // converts on purpose
      : write(all), line([all](std::string_view l) { all(std::string(l) + "\r\n"); }) {}

  bool keyIsWaiting() const { return keyWaiting && keyWaiting(); }
  void writeText(std::string_view text) const {
    if (write) write(text);
  }
  void writeLine(std::string_view text) const {
    if (line) line(text);
  }
};
