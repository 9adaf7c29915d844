#pragma once
#include <span>

#include "app/core/menus.h"
#include "ui/object.h"

// "Open" of the "Report File" window.
void openReportAction(UiObject*);
// The plot menu of the three plot canvases.
extern const std::span<const MenuEntry> plotMenuEntries;
void plotMenuNotify(UiObject* menu);
// The message menu's "Save in report".
void saveLogInReport();
// Closes the report file when one is open (end of the program, fatal errors).
void closeReportFileIfOpen();
// "Read" and "Write" of the "Sensitivity Analysis Parameters" window.
void readGroupsAction(UiObject*);
void writeGroupsAction(UiObject*);
