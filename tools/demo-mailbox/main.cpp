// Adds a ready mailbox to the storage folder the environment points at (LOCALAPPDATA), as
// the mailbox editor would after "Generuj nowe klucze" and "Zapisz i zamknij", and writes its
// CSR to a file for registration. For the demo and for looking at the program quickly; it
// needs the same unlocked secret store the program uses.
//
// usage: demo-mailbox NAME ADDRESS CSR-FILE
//        demo-mailbox --forget-key   (deletes the storage folder's own key entry, at the end of
//                                     the demo; never the entry of the default folder)

#include "mailboxes/KeyMaterial.h"
#include "storage/SecretStore.h"
#include "storage/TarnvelError.h"
#include "storage/fvar.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 2 && args.at(1) == QLatin1String("--forget-key")) {
        // The user's own data keep their key whatever the environment says.
        if (dbkeytarget() == sharedkeytarget()) {
            std::fprintf(stderr, "the default storage folder's key is never deleted\n");
            return 1;
        }
        return secretStore().remove(dbkeytarget()) == SecretStatus::Unavailable ? 1 : 0;
    }
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: demo-mailbox NAME ADDRESS CSR-FILE\n");
        return 2;
    }
    try {
        initstorage();
        loadconfig();
        const KeyMaterial keys = generatekeys(
            {"PL", "mazowieckie", "Warszawa", "Urząd Gminy Demo", "", "", "*.demo.pl"});
        TSkrzynka m;
        m.name = args.at(1);
        m.address = args.at(2);
        m.sysname = QStringLiteral("tarnvel");
        m.keyprv = keys.privatePem;
        m.keypub = keys.publicPem;
        m.csr = keys.csrPem;
        skrzynki.append(m);
        savemailboxes();
        QFile csr(args.at(3));
        if (!csr.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            csr.write(keys.csrPem.toUtf8()) != keys.csrPem.toUtf8().size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(args.at(3)));
            return 1;
        }
    } catch (const TarnvelError &e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
