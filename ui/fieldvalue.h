#pragma once
// Conversion of a text field's text into its value, as accepting an edit does.
#include <string>
#include <string_view>

#include "ui/object.h"

// Parses a real: optional leading blanks, an optional sign, digits with an
// optional point (at least one digit), and an optional exponent of e or E,
// an optional sign and digits. Returns 0 when the whole text is one number,
// else the 1-based position of the first character that cannot be used
// (one past the end when the text stops too early).
int ParseReal(std::string_view text, Real& value);

// Converts the field's text as an accepted edit does: for a numeric field
// the text becomes realValue (and intValue, rounded, for an integer field
// within its bounds). Returns 0 when accepted, else the cursor position at
// which the edit reopens (1 for an integer out of bounds). Text fields are
// always accepted.
int ConvertFieldText(UiObject* field);

// Why the field refused its text, the position ConvertFieldText gave, and
// what it takes: "\"500k\" is no number for \"Frequency\": character 4 ...",
// "99 is out of range for \"Output node\": it takes 1 to 4", followed by the
// field's range note when it has one.
std::string FieldRefusal(const UiObject* field, int position);
