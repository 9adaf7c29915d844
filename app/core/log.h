#pragma once
// The message log: the text window of the "Messages" window.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/build.h"
#include "engine/text/numtext.h"
