/*
 * Empty handlers for report, plot menu and group actions: calling them does nothing.
 */
#include "reports/actions.h"

void openReportAction(UiObject*) {}
void plotMenuNotify(UiObject*) {}
void saveLogInReport() {}
void closeReportFileIfOpen() {}
void readGroupsAction(UiObject*) {}
void writeGroupsAction(UiObject*) {}
