/*
 * Lets callers use DumpRowsForTests unconditionally; the list is left unread.
 */
#include "ui/RowDump.h"

void DumpRowsForTests(const CDeviceListCtrl& /*list*/) {}
