#pragma once
// Fixed facts about the program that more than one window shows or uses.

#include <QString>

namespace AppInfo {
// The application's title: the main window's caption and the caption of plain message windows.
inline const QString title = QStringLiteral("Tarnvel");
// The publisher's web address shown at the right end of the menu bar, and the pages it opens.
inline const QString publisherCaption = QStringLiteral("www.tarnvel.example.pl");
inline const QString publisherUrl = QStringLiteral("https://tarnvel.example.pl/");
inline const QString documentationUrl = QStringLiteral("https://tarnvel.example.pl/pomoc/");
// The publisher as the About dialog introduces it, and where it sends the user.
inline const QString publisherName = QStringLiteral("Pracownia Tarnvel");
inline const QString publisherLine = QStringLiteral("Oprogramowanie dla urzędów i kancelarii");
inline const QString supportEmail = QStringLiteral("pomoc@tarnvel.example.pl");
inline const QString updatesUrl = QStringLiteral("https://tarnvel.example.pl/pobierz/");
inline const QString licenceUrl = QStringLiteral("https://tarnvel.example.pl/umowa-licencyjna/");
inline const QString componentLicencesUrl =
    QStringLiteral("https://tarnvel.example.pl/licencje-komponentow/");
} // namespace AppInfo
