#include "ProcessMemory.h"

#include <QByteArray>
#include <QFile>

namespace {

qint64 statusBytes(const QByteArray &key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

} // namespace

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Under AddressSanitizer freed memory waits in a quarantine, still resident, so the resident
// size would count buffers the code has long let go. Only the tests that measure memory link
// this file; for them freed memory goes back at once (overflows are still caught), while
// ASAN_OPTIONS from the environment may still say otherwise.
extern "C" const char *__asan_default_options()
{
    return "quarantine_size_mb=0";
}
#endif
#endif

qint64 residentBytes()
{
    return statusBytes("VmRSS:");
}

qint64 peakResidentBytes()
{
    return statusBytes("VmHWM:");
}

bool resetPeakResident()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}
