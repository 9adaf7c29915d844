#include "engine/circuit/reader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cmath>

#include "engine/fpguard.h"
#include <limits>
#include <type_traits>

#include "engine/circuit/reader_hints.h"
#include "engine/circuit/structure.h"
#include "engine/text/numtext.h"

namespace {

// The netlist as the reader sees it: one character at a time, every line end
// (CR LF, LF or a lone CR) as one '\n'.
class NetlistCursor {
 public:
  explicit NetlistCursor(std::string_view raw) {
    text_.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\r') {
        text_.push_back('\n');
        if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
      } else {
        text_.push_back(raw[i]);
      }
    }
  }

  bool atEnd() const { return pos_ >= text_.size(); }
  bool atLineEnd() const { return atEnd() || text_[pos_] == '\n'; }
  bool atSpace() const { return !atEnd() && text_[pos_] == ' '; }
  std::string textBetween(std::size_t first, std::size_t last) const { return text_.substr(first, last - first); }

  // Moves past the next line end (or to the end of the text).
  void skipLine() {
    while (!atEnd() && text_[pos_] != '\n') ++pos_;
    if (!atEnd()) ++pos_, ++line_;
  }

  // The line the cursor is on, from 1; and where the last field began.
  int line() const { return line_; }
  int fieldLine() const { return fieldLine_; }
  bool lastFieldEmpty() const { return lastFieldEmpty_; }
  std::size_t position() const { return pos_; }
  bool startsAt(std::string_view field, std::size_t position) const {
    return field.data() == text_.data() + position;
  }

  // Up to maxNameLength characters, upper-cased, ended by a space (consumed)
  // or left before a line end, so that a name never holds a line end.
  std::string readName() {
    std::string name;
    while (name.size() < static_cast<std::size_t>(maxNameLength) && !atLineEnd()) {
      char ch = text_[pos_++];
      if (ch == ' ') break;
      name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
    }
    return name;
  }

  // The rest of the line, at most maxLength characters; the line end is
  // not consumed.
  std::string readRestOfLine(std::size_t maxLength) {
    std::string rest;
    while (!atLineEnd() && rest.size() < maxLength) rest.push_back(text_[pos_++]);
    return rest;
  }

  void skipBlanks() {
    while (!atEnd() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }
  // Whether the next field on this line begins with prefix (any case); nothing is consumed.
  bool nextFieldOnLineStartsWith(std::string_view prefix) const {
    std::size_t at = pos_;
    while (at < text_.size() && (text_[at] == ' ' || text_[at] == '\t')) ++at;
    if (text_.size() - at < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      if (std::toupper(static_cast<unsigned char>(text_[at + i])) != std::toupper(static_cast<unsigned char>(prefix[i])))
        return false;
    }
    return true;
  }
  // The next number field: spaces, tabs and line ends are skipped, then the
  // characters up to the next of them. Empty at the end of the text.
  std::string_view readField() {
    while (!atEnd() && isSeparator(text_[pos_])) {
      if (text_[pos_] == '\n') ++line_;
      ++pos_;
    }
    fieldLine_ = line_;
    std::size_t first = pos_;
    while (!atEnd() && !isSeparator(text_[pos_])) ++pos_;
    lastFieldEmpty_ = pos_ == first;
    return std::string_view(text_).substr(first, pos_ - first);
  }

 private:
  static bool isSeparator(char ch) { return ch == ' ' || ch == '\t' || ch == '\n'; }

  std::string text_;
  std::size_t pos_ = 0;
  int line_ = 1;
  int fieldLine_ = 1;
  bool lastFieldEmpty_ = false;
};

// A 16-bit integer field: an optional sign and digits. A missing field (end
// of the text) reads as 0.
bool parseInteger(std::string_view field, std::int16_t& value) {
  value = 0;
  if (field.empty()) return true;
  bool negative = false;
  if (field[0] == '+' || field[0] == '-') {
    negative = field[0] == '-';
    field.remove_prefix(1);
  }
  if (field.empty()) return false;
  long magnitude = 0;
  for (char ch : field) {
    if (ch < '0' || ch > '9') return false;
    magnitude = magnitude * 10 + (ch - '0');
    if (magnitude > 32768) return false;
  }
  long signedValue = negative ? -magnitude : magnitude;
  if (signedValue > std::numeric_limits<std::int16_t>::max()) return false;
  value = static_cast<std::int16_t>(signedValue);
  return true;
}

// A real field: an optional sign, digits with an optional point (at least
// one digit), and an optional exponent of e or E, an optional sign and
// digits. The value must be finite in Real. A missing field reads as 0.
bool parseReal(std::string_view field, Real& value) {
  value = 0;
  if (field.empty()) return true;
  std::size_t i = 0;
  bool negative = false;
  if (field[i] == '+' || field[i] == '-') {
    negative = field[i] == '-';
    ++i;
  }
  const std::size_t mantissaStart = i;
  int digits = 0;
  while (i < field.size() && std::isdigit(static_cast<unsigned char>(field[i]))) ++i, ++digits;
  if (i < field.size() && field[i] == '.') {
    ++i;
    while (i < field.size() && std::isdigit(static_cast<unsigned char>(field[i]))) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < field.size() && (field[i] == 'e' || field[i] == 'E')) {
    ++i;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) ++i;
    int exponentDigits = 0;
    while (i < field.size() && std::isdigit(static_cast<unsigned char>(field[i]))) ++i, ++exponentDigits;
    if (exponentDigits == 0) return false;
  }
  if (i != field.size()) return false;
  // The syntax is checked: strtold reads the same text; an overflow of
  // Real is no number of the type, an underflow reads as (nearly) zero.
  const std::string copy(field);
  const char* digitsStart = copy.c_str() + mantissaStart;
  Real magnitude = 0;
  // Out of range is a verdict here, not a floating-point fault.
  FpTrapsMasked quiet;
  if constexpr (std::is_same_v<Real, double>) {
    magnitude = std::strtod(digitsStart, nullptr);
  } else {
    magnitude = std::strtold(digitsStart, nullptr);
  }
  if (!std::isfinite(magnitude)) return false;
  value = negative ? -magnitude : magnitude;
  return true;
}

// The element lines stored as one element: letter, kind, the node fields in
// listing order (node1, node2, then the control or input pair) with their
// listing suffixes, the places in that order of the fields as read, and the
// suffix of the value. An "A" line reads vi-, vi+ and vo; its vo- is ground.
struct PlainKind {
  char letter;
  ElementKind kind;
  int nodes;
  std::array<const char*, 4> nodeSuffixes;
  int fieldsRead;
  std::array<int, 4> readOrder;
  const char* valueSuffix;
};
constexpr PlainKind plainKinds[] = {
    {'R', ElementKind::Resistor, 2, {"(a),", "(b),"}, 2, {0, 1}, "(R)"},
    {'C', ElementKind::Capacitor, 2, {"(a),", "(b),"}, 2, {0, 1}, "(C)"},
    {'I', ElementKind::CurrentSource, 2, {"(i+),", "(i-),"}, 2, {0, 1}, "(Is)"},
    {'V', ElementKind::VoltageSource, 2, {"(v+),", "(v-),"}, 2, {0, 1}, "(Vs)"},
    {'G', ElementKind::Transconductor, 4, {"(i+),", "(i-),", "(v+),", "(v-),"}, 4, {0, 1, 2, 3}, "(Gm)"},
    {'E', ElementKind::Amplifier, 4, {"(vo+),", "(vo-),", "(vi+),", "(vi-),"}, 4, {0, 1, 2, 3}, "(Av)"},
    {'A', ElementKind::Amplifier, 4, {"(vo+),", "(vo-),", "(vi+),", "(vi-),"}, 3, {3, 2, 0}, "(Av)"},
};

const PlainKind* plainKindOf(char letter) {
  for (const PlainKind& k : plainKinds) {
    if (k.letter == letter) return &k;
  }
  return nullptr;
}

class Reader {
 public:
  Reader(std::string_view text, int phases, const MosfetOptions& mos, NetlistReading& out,
         const std::function<void(std::string_view)>& sink)
      : cursor_(text), mos_(mos), out_(out), c_(out.circuit), phases_(phases), sink_(sink) {}

  void run();

 private:
  // Each step returns false when the reading has ended (out_.end says how).
  bool fatal(std::string message) {
    out_.end = ReadingEnd::FatalError;
    out_.fatalMessage = std::move(message);
    out_.errorLine = elementLine_ > 0 ? elementLine_ : cursor_.fieldLine();
    return false;
  }
  bool invalidNumber(std::string_view field, bool integer) {
    out_.end = ReadingEnd::InvalidNumber;
    FieldFailure failure;
    failure.field = field;
    failure.fieldLine = cursor_.fieldLine();
    failure.elementLine = elementLine_;
    failure.rawName = rawName_;
    failure.nameCut = nameCut_;
    failure.fieldFollowsName = cursor_.startsAt(field, nameEnd_);
    failure.integer = integer;
    out_.hint = invalidNumberHint(failure);
    out_.errorLine = invalidNumberLine(failure);
    return false;
  }
  bool readInteger(std::int16_t& value) {
    const std::string_view field = cursor_.readField();
    return parseInteger(field, value) || invalidNumber(field, true);
  }
  bool readReal(Real& value) {
    const std::string_view field = cursor_.readField();
    lastValueField_ = field;
    return parseReal(field, value) || invalidNumber(field, false);
  }
  // Skips the rest of the line after its last field; text there that looks
  // like a unit or another value gets a note, written after the line's
  // listing.
  void skipLineNoting(char letter, int values) {
    const int line = cursor_.fieldLine();
    const std::string rest = cursor_.readRestOfLine(maxCommentLength);
    cursor_.skipLine();
    note_ = ignoredTextNote(line, letter, values > 0 ? lastValueField_ : std::string(), values, rest);
  }
  bool readIntegers(std::initializer_list<std::int16_t*> values) {
    for (std::int16_t* v : values) {
      if (!readInteger(*v)) return false;
    }
    return true;
  }

  bool claimElement() {
    if (++c_.elementCount > maxElements)
      return fatal("The maximum number of effective elements is " + std::to_string(maxElements));
    return true;
  }
  void giveBackElement() { --c_.elementCount; }
  Element& newElement(ElementKind kind, std::string name, std::int16_t node1, std::int16_t node2, Real value) {
    Element& e = c_.elements[c_.elementCount];
    e = Element{};
    e.kind = kind;
    e.name = std::move(name);
    e.node1 = node1;
    e.node2 = node2;
    e.value = value;
    return e;
  }

  // Appends a node number and its suffix; a node outside 0..N is refused
  // before any map is indexed with it.
  bool listNode(std::int16_t node, const char* suffix) {
    listing_ += std::to_string(node);
    if (node < 0 || node > c_.nodeCount) {
      out_.hint = invalidNodeHint(elementLine_, node, c_.nodeCount);
      return fatal(listing_ + ": Invalid node");
    }
    listing_ += suffix;
    return true;
  }
  void listValue(Real value, const char* suffix) {
    listing_ += FormatReal(value);
    listing_ += suffix;
  }
  // A value is refused with its line before anything computes with it.
  bool checkValue(Real value) {
    if (elementValueUsable(value)) return true;
    return fatal(listing_ + ": " + std::string(valueOutOfRange));
  }
  // value = a * b, refused when the product is no usable value.
  bool product(Real a, Real b, Real& value) {
    {
      FpTrapsMasked quiet;
      value = a * b;
    }
    return elementValueUsable(value);
  }
  void emit(std::string line) {
    if (sink_) sink_(line);
    out_.lines.push_back(std::move(line));
  }
  void emitNote() {
    if (!note_.empty()) emit(std::move(note_));
    note_.clear();
  }

  bool processLine();
  bool plainElement(const std::string& name, const PlainKind& kind);
  bool transistor(const std::string& name);
  bool switchLine();
  bool nullor();
  bool sourceSlot(Element& e);

  NetlistCursor cursor_;
  const MosfetOptions& mos_;
  NetlistReading& out_;
  Circuit& c_;
  int phases_;
  const std::function<void(std::string_view)>& sink_;
  std::string listing_;
  // The element line being read, for the hints: 0 on the node-count line.
  int elementLine_ = 0;
  std::string rawName_;
  bool nameCut_ = false;
  std::size_t nameEnd_ = 0;
  std::string lastValueField_;
  std::string note_;  // for the line just read; empty when none
};

void Reader::run() {
  std::int16_t nodes = 0;
  if (!readInteger(nodes)) return;
  skipLineNoting('\0', 0);
  emit("Number of nodes: " + std::to_string(nodes));
  emitNote();
  if (nodes < 0) {
    fatal(out_.lines.back() + ": Invalid node");
    return;
  }
  // An empty netlist, or one without nodes, is no circuit.
  if (nodes == 0) {
    fatal(out_.lines.back() + ": Invalid number of nodes");
    return;
  }
  c_.nodeCount = nodes;
  c_.slotCount = nodes;
  if (nodes > maxSlots) {
    fatal("The maximum number of variables is " + std::to_string(maxSlots));
    return;
  }
  initialiseStructure(c_, nodes, phases_);
  emit("Circuit description:");

  while (!cursor_.atEnd()) {
    note_.clear();
    if (!processLine()) {
      emitNote();
      return;
    }
    emit(listing_);
    emitNote();
  }

  for (int i = 1; i <= c_.elementCount; ++i) {
    Element& e = c_.elements[i];
    e.selected = e.kind == ElementKind::Transconductor;
    e.group = '*';
  }
  emit("Number of effective elements: " + std::to_string(c_.elementCount));
  emit("Equations in the resulting system: " + std::to_string(c_.equationCount));
  if (c_.equationCount > maxEquations) {
    fatal("The maximum number of equations is " + std::to_string(maxEquations));
    out_.errorLine = 0;
    return;
  }
  emit("Number of variables: " + std::to_string(c_.slotCount));
  for (std::string& line : finishStructure(c_)) emit(std::move(line));
}

bool Reader::processLine() {
  elementLine_ = cursor_.line();
  if (!claimElement()) return false;
  const std::size_t nameStart = cursor_.position();
  const std::string name = cursor_.readName();
  nameEnd_ = cursor_.position();
  rawName_ = cursor_.textBetween(nameStart, nameEnd_);
  if (!rawName_.empty() && rawName_.back() == ' ') rawName_.pop_back();
  nameCut_ = name.size() == static_cast<std::size_t>(maxNameLength) && !cursor_.atLineEnd() && !cursor_.atSpace();
  listing_ = name + ": ";
  const char letter = name.empty() ? '\0' : name[0];
  if (const PlainKind* kind = plainKindOf(letter)) return plainElement(name, *kind);
  bool ok = true;
  switch (letter) {
    case 'M':
      ok = transistor(name);
      break;
    case 'S':
      ok = switchLine();
      giveBackElement();
      break;
    case 'O':
      ok = nullor();
      giveBackElement();
      break;
    case '*':
      listing_ = cursor_.readRestOfLine(maxCommentLength);
      cursor_.skipLine();
      giveBackElement();
      break;
    default:
      out_.hint = unknownElementHint(elementLine_, rawName_, rawName_.empty() && cursor_.atLineEnd());
      return fatal(listing_ + " Unknown element");
  }
  return ok;
}

bool Reader::sourceSlot(Element& e) {
  switch (addSourceSlot(c_, e)) {
    case SourceSlotResult::Added:
      return true;
    case SourceSlotResult::TooManyVariables:
      return fatal("The maximum number of variables is " + std::to_string(maxSlots));
    case SourceSlotResult::Forbidden:
      break;
  }
  return fatal(listing_ + ": Forbidden circuit");
}

bool Reader::plainElement(const std::string& name, const PlainKind& kind) {
  std::array<std::int16_t, 4> nodes{};
  Real value = 0;
  for (int f = 0; f < kind.fieldsRead; ++f) {
    if (!readInteger(nodes[static_cast<std::size_t>(kind.readOrder[static_cast<std::size_t>(f)])])) return false;
  }
  if (!readReal(value)) return false;
  skipLineNoting(kind.letter, 1);
  for (int i = 0; i < kind.nodes; ++i) {
    if (!listNode(nodes[static_cast<std::size_t>(i)], kind.nodeSuffixes[static_cast<std::size_t>(i)])) return false;
  }
  listValue(value, kind.valueSuffix);
  if (kind.kind == ElementKind::Resistor && value == 0)
    return fatal(listing_ + ": Zero resistance (a short circuit: merge the nodes or give a value)");
  if (!checkValue(value)) return false;
  Element& e = newElement(kind.kind, name, nodes[0], nodes[1], value);
  if (kind.kind == ElementKind::Transconductor) {
    e.controlPlus = nodes[2];
    e.controlMinus = nodes[3];
  }
  if (kind.kind == ElementKind::Amplifier) {
    e.inputPlus = nodes[2];
    e.inputMinus = nodes[3];
  }
  if (kind.kind == ElementKind::VoltageSource || kind.kind == ElementKind::Amplifier) return sourceSlot(e);
  return true;
}

bool Reader::transistor(const std::string& name) {
  std::int16_t d = 0, g = 0, s = 0;
  Real gm = 0, gdsRead = 0;
  if (!readIntegers({&d, &g, &s}) || !readReal(gm) || !readReal(gdsRead)) return false;
  skipLineNoting('M', 2);
  if (!listNode(d, "(d),") || !listNode(g, "(g),") || !listNode(s, "(s),")) return false;
  listValue(gm, "(Gm)");
  if (!checkValue(gm)) return false;
  Element& own = newElement(ElementKind::Transconductor, "Gm_" + name, d, s, gm);
  own.controlPlus = g;
  own.controlMinus = s;

  Real gds = gdsRead;
  if (mos_.gdsProportional) product(gm, mos_.gdsForUnitGm, gds);
  if (gds != 0) {
    if (!claimElement()) return false;
    listing_ += ",";
    listValue(gds, "(Gds)");
    if (!checkValue(gds)) return false;
    newElement(ElementKind::Resistor, "Rd_" + name, d, s, 1 / gds);
  }

  if (!claimElement()) return false;
  if (mos_.capacitancesProportional) {
    Real cgs = 0;
    const bool usable = product(gm, mos_.cgsForUnitGm, cgs);
    listing_ += ",";
    listValue(cgs, "(Cgs)");
    if (!usable) return checkValue(cgs);
    newElement(ElementKind::Capacitor, "Cgs" + name, g, s, cgs);
  } else {
    newElement(ElementKind::Capacitor, "Cgs" + name, g, s, 1);
  }

  if (mos_.capacitancesProportional && mos_.cgdForUnitGm != 0) {
    if (!claimElement()) return false;
    Real cgd = 0;
    const bool usable = product(gm, mos_.cgdForUnitGm, cgd);
    listing_ += ",";
    listValue(cgd, "(Cgd)");
    if (!usable) return checkValue(cgd);
    newElement(ElementKind::Capacitor, "Cgd" + name, g, d, cgd);
  }
  return true;
}

bool Reader::switchLine() {
  std::int16_t a = 0, b = 0;
  if (!readIntegers({&a, &b})) return false;
  if (!listNode(a, "(a),") || !listNode(b, "(b)")) return false;
  SwitchRecord record;
  record.a = a;
  record.b = b;
  record.name = listing_.substr(0, listing_.find(':'));
  // The phase list runs to the line end; a number field skips line ends.
  while (!cursor_.atLineEnd()) {
    // An optional last field Ron=<ohms>: the switch's own on-resistance for
    // the noise analysis (no phase field begins with a letter).
    if (cursor_.nextFieldOnLineStartsWith("Ron=")) {
      const std::string_view field = cursor_.readField();
      Real ohms = 0;
      if (!parseReal(field.substr(4), ohms)) return invalidNumber(field, false);
      listing_ += ",Ron=";
      listValue(ohms, "");
      if (!(ohms > 0) || !elementValueUsable(ohms))
        return fatal(listing_ + ": Invalid on-resistance (give a positive value in ohms, e.g. Ron=100)");
      record.onResistance = ohms;
      cursor_.skipBlanks();
      if (!cursor_.atLineEnd()) return fatal(listing_ + ": Ron= must be the last field of the switch line");
      break;
    }
    std::int16_t phase = 0;
    if (!readInteger(phase)) return false;
    listing_ += "," + std::to_string(phase);
    if (phase < 1 || phase > c_.phaseCount) {
      out_.hint = invalidPhaseHint(elementLine_, phase, c_.phaseCount, cursor_.lastFieldEmpty());
      return fatal(listing_ + ": Invalid phase");
    }
    c_.highestSwitchPhase = std::max<int>(c_.highestSwitchPhase, phase);
    if (!mergeSlots(c_, c_.ColumnMap, phase, a, b) || !mergeSlots(c_, c_.RowMap, phase, a, b))
      return fatal(listing_ + ": Forbidden circuit");
    --c_.equationCount;
    record.phases |= 1u << (phase - 1);
  }
  cursor_.skipLine();
  c_.switches.push_back(std::move(record));
  return true;
}

bool Reader::nullor() {
  std::int16_t x = 0, y = 0, z = 0;
  if (!readIntegers({&x, &y, &z})) return false;
  skipLineNoting('O', 0);
  if (!listNode(x, "(-/+),") || !listNode(y, "(+/-),") || !listNode(z, "(vo)")) return false;
  for (int k = 1; k <= c_.phaseCount; ++k) {
    if (!mergeSlots(c_, c_.ColumnMap, k, x, y) || !mergeSlots(c_, c_.RowMap, k, 0, z))
      return fatal(listing_ + ": Forbidden circuit");
    --c_.equationCount;
  }
  c_.nullors.push_back(NullorRecord{x, y, z});
  return true;
}

}  // namespace

bool elementValueUsable(Real value) {
  const Real magnitude = std::fabs(value);
  return value == 0 || (magnitude >= smallestElementValue && magnitude <= largestElementValue);
}

NetlistReading readNetlistText(std::string_view text, int phases, const MosfetOptions& mos,
                               const std::function<void(std::string_view)>& lineSink) {
  NetlistReading reading;
  if (phases < 1) phases = 1;
  if (phases > maxPhases) phases = maxPhases;
  reading.circuit.phaseCount = phases;
  Reader(text, phases, mos, reading, lineSink).run();
  return reading;
}

namespace {
// The first '.' of the file name itself: the dots of "../" or of a
// directory's name are not the extension's.
std::size_t extensionDot(const std::string& name) {
  std::size_t slash = name.find_last_of("/\\");
  std::size_t from = slash == std::string::npos ? 0 : slash + 1;
  return name.find('.', from);
}
}  // namespace

std::string completeNetlistName(const std::string& name) {
  return extensionDot(name) == std::string::npos ? name + ".net" : name;
}

std::string netlistBaseNameOf(const std::string& name) { return name.substr(0, extensionDot(name)); }
