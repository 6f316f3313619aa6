#include "ui/RowDump.h"

void DumpRowsForTests(const wxListCtrl& /*list*/) {}
