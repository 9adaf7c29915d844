#pragma once
// The engine's parts a program's session is made of. The session itself,
// under the names the application uses for its parts, and the procedures on
// it are the App's (app/core/app.h).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reports/report_file.h"
#include "engine/io.h"
#include "engine/session.h"
