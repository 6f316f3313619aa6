// For the end-to-end tests only: when TARVO_LISTER_DUMP_ROWS names a file,
// every Find writes the list's rows there, one a line, the four column texts
// separated by tabs. The program's own behaviour does not depend on it.
//
// Only the Linux build has it; the Windows build links a version that does
// nothing, and its tests read the rows from the list view itself.
#pragma once

class CDeviceListCtrl;

void DumpRowsForTests(const CDeviceListCtrl& list);
