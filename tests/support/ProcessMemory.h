#pragma once
// This process's memory as Linux reports it, for the tests and benchmarks that watch it: the
// resident size now, its peak, and a reset of the peak so that one step can be measured.

#include <QtGlobal>

qint64 residentBytes();     // VmRSS; -1 when it cannot be read
qint64 peakResidentBytes(); // VmHWM since the start or the last reset; -1 when unreadable
// False where the kernel does not let the peak be reset (the peak then covers the whole run).
bool resetPeakResident();
