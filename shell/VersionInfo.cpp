/*
 * Builds the About dialog's version, platform and build lines, and joins them into a report with
 * CR LF line ends. versionText checks a recorded four-part version strictly before reformatting
 * it. platformText is fixed when the program is compiled. buildInfo and versionReport only put
 * together values the caller supplies, so the caller chooses what feeds the report.
 */
#include "shell/VersionInfo.h"

#include <QStringList>
#include <QSysInfo>
#include <algorithm>

namespace VersionInfo {

QString versionText(const QString &recorded)
{
    const QStringList parts = recorded.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4)
        return unknown;
    int numbers[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        // Digits only: toUInt would also take a sign or surrounding spaces.
        const QString &part = parts.at(i);
        // Five digits is the most that 65535 needs, so longer parts are refused before toUInt
        // could overflow. Leading zeros pass: "01.2.3.00004" gives "1.2.3 (build 4)".
        if (part.isEmpty() || part.size() > 5 ||
            !std::all_of(part.begin(), part.end(), [](QChar c) { return c.isDigit(); }))
            return unknown;
        numbers[i] = int(part.toUInt(&ok));
        if (!ok || numbers[i] > 0xFFFF)
            return unknown;
    }
    return QString::asprintf("%d.%d.%d (build %d)", numbers[0], numbers[1], numbers[2], numbers[3]);
}

QString platformText()
{
#if defined(Q_OS_WIN)
    const QString system = QStringLiteral("Windows");
#elif defined(Q_OS_LINUX)
    const QString system = QStringLiteral("Linux");
#elif defined(Q_OS_MACOS)
    const QString system = QStringLiteral("macOS");
#else
    const QString system = QSysInfo::kernelType();
#endif
    // QSysInfo::WordSize is the pointer width in bits of the target the program was compiled for,
    // such as 64, not that of the running system.
    return QStringLiteral("%1 %2-bit").arg(system).arg(QSysInfo::WordSize);
}

QString buildInfo(const QDateTime &modified, const QString &platform)
{
    if (!modified.isValid())
        return platform;
    return QStringLiteral("Skompilowano: %1 · %2")
        .arg(modified.toLocalTime().toString(QStringLiteral("yyyy-MM-dd")), platform);
}

QString versionReport(const QString &versionText, const QString &buildInfo,
                      const QString &systemDescription)
{
    const QString crlf = QStringLiteral("\r\n");
    return QStringLiteral("Tarnvel ") + versionText + crlf + buildInfo + crlf +
           QStringLiteral("System: ") + systemDescription + crlf;
}

} // namespace VersionInfo
