#pragma once
// The texts of the About dialog that tell which build this is, from plain values.

#include <QDateTime>
#include <QString>

namespace VersionInfo {

// Shown wherever the program's version cannot be read.
inline const QString unknown = QStringLiteral("nieznana");

// The version recorded in the program ("major.minor.release.build", each 0 to 65535) as the
// About dialog shows it: "1.0.0 (build 0)"; unknown for anything else.
QString versionText(const QString &recorded);

// The system and word size the program was built for, e.g. "Linux 64-bit".
QString platformText();

// "Skompilowano: 2026-12-12 · Linux 64-bit" for the program file's modification time (shown
// in local time), or the platform alone when that time is not known.
QString buildInfo(const QDateTime &modified, const QString &platform);

// The three lines a support request needs, each ended by CR LF.
QString versionReport(const QString &versionText, const QString &buildInfo,
                      const QString &systemDescription);

} // namespace VersionInfo
