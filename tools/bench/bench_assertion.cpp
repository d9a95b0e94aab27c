// Building and signing one client assertion, as each token request does (key read from its
// encrypted PEM, payload, RS256 signature). Prints the mean time per assertion.

#include "mailboxes/KeyMaterial.h"
#include "service/TokenRequest.h"
#include "storage/fvar.h"

#include <QElapsedTimer>
#include <cstdio>

int main()
{
    // The key the mailbox editor would store, so the benchmark signs what the program signs.
    const KeyMaterial keys =
        generatekeys({"PL", "mazowieckie", "Warszawa", "Biuro", "", "", "*.d.pl"});
    TSkrzynka mbox;
    mbox.address = QStringLiteral("AE:PL-12345-67890-ABCDE-25");
    mbox.sysname = QStringLiteral("tarnvel");
    mbox.keyprv = keys.privatePem;

    const int rounds = 200;
    QElapsedTimer t;
    t.start();
    qsizetype total = 0;
    for (int i = 0; i < rounds; ++i)
        total += buildClientAssertion(mbox, 1714996986 + i).size();
    const double ms = double(t.nsecsElapsed()) / 1e6 / rounds;
    std::printf(
        "client assertion (read key, build, sign): %.3f ms each over %d rounds (%lld bytes)\n", ms,
        rounds, static_cast<long long>(total / rounds));
    return 0;
}
