// edelivery-sim: plays the e-Delivery service on loopback for the tests and the demo.
//
//   edelivery-sim --state-dir DIR [--port N] [--ntp-port N] [--ntp-offset SECONDS]
//                 [--seed FILE.json] [--demo] [--register ADDRESS=CSRFILE ...]
//                 [--page-size N] [--max-page-size N] [--generate ADDRESS/LABEL=COUNT ...]
//                 [--lifetime SECONDS]
//
// Writes DIR/ca.pem (the throwaway CA to trust) and then DIR/ports.json once listening.
// It ends by itself after the lifetime, or on POST /admin/shutdown.
//
// A folder's list answers pages in the order the messages were seeded or generated: the
// default page (10) without `limit`, at most the maximum page (100) with it, from `offset`.
// --generate fills a folder of a seeded mailbox with COUNT messages for benchmarks (the
// folder is made as a user folder when the mailbox has none of that label).

#include "FolderFiller.h"
#include "SimServer.h"
#include "SimState.h"
#include "SntpResponder.h"
#include "TestCa.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

#include <cstdio>
#include <thread>

namespace {

struct Options
{
    QString stateDir, seed;
    int port = 0, ntpPort = 0, lifetime = 3600, pageSize = 10, maxPageSize = 100;
    qint64 ntpOffset = 0;
    bool demo = false;
    QList<QPair<QString, QString>> registrations;
    struct Fill
    {
        QString address, label;
        int count = 0;
    };
    QList<Fill> fills;
};

int usage(const char *why)
{
    std::fprintf(
        stderr,
        "edelivery-sim: %s\nusage: edelivery-sim --state-dir DIR [--port N] [--ntp-port N] "
        "[--ntp-offset SECONDS] [--seed FILE.json] [--demo] [--register ADDRESS=CSRFILE ...] "
        "[--page-size N] [--max-page-size N] [--generate ADDRESS/LABEL=COUNT ...] "
        "[--lifetime SECONDS]\n",
        why);
    return 2;
}

bool parse(int argc, char **argv, Options *o, QString *error)
{
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == "--demo") {
            o->demo = true;
            continue;
        }
        if (i + 1 >= argc) {
            *error = arg + " needs a value";
            return false;
        }
        const QString value = QString::fromLocal8Bit(argv[++i]);
        bool ok = true;
        if (arg == "--state-dir")
            o->stateDir = value;
        else if (arg == "--seed")
            o->seed = value;
        else if (arg == "--port")
            o->port = value.toInt(&ok);
        else if (arg == "--ntp-port")
            o->ntpPort = value.toInt(&ok);
        else if (arg == "--ntp-offset")
            o->ntpOffset = value.toLongLong(&ok);
        else if (arg == "--lifetime")
            o->lifetime = value.toInt(&ok);
        else if (arg == "--page-size")
            o->pageSize = value.toInt(&ok);
        else if (arg == "--max-page-size")
            o->maxPageSize = value.toInt(&ok);
        else if (arg == "--generate") {
            // Addresses hold no '/', so the first one ends the address; labels may hold '='.
            const qsizetype slash = value.indexOf('/'), eq = value.lastIndexOf('=');
            ok = slash > 0 && eq > slash + 1;
            o->fills.append({value.left(slash), value.mid(slash + 1, eq - slash - 1),
                             ok ? value.mid(eq + 1).toInt(&ok) : 0});
        } else if (arg == "--register") {
            const qsizetype eq = value.indexOf('=');
            ok = eq > 0;
            o->registrations.append({value.left(eq), value.mid(eq + 1)});
        } else {
            *error = "unknown option " + arg;
            return false;
        }
        if (!ok) {
            *error = "bad value for " + arg + ": " + value;
            return false;
        }
    }
    if (o->stateDir.isEmpty()) {
        *error = "--state-dir is required";
        return false;
    }
    return true;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    // Written whole or not at all: a reader polling for the file never sees half of it.
    QSaveFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.commit();
}

} // namespace

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The tests watch how much the simulator holds while it streams a large attachment. Under
// AddressSanitizer freed memory would wait in a quarantine, still resident; here it goes back
// at once, unless ASAN_OPTIONS says otherwise.
extern "C" const char *__asan_default_options()
{
    return "quarantine_size_mb=0";
}
#endif
#endif

int main(int argc, char **argv)
{
    Options o;
    QString error;
    if (!parse(argc, argv, &o, &error))
        return usage(qPrintable(error));
    QDir().mkpath(o.stateDir);

    SimState state(o.ntpOffset, o.demo);
    if (!o.seed.isEmpty() && !state.loadSeed(o.seed, &error))
        return usage(qPrintable(error));
    if (!state.setPageSizes(o.pageSize, o.maxPageSize, &error))
        return usage(qPrintable(error));
    for (const Options::Fill &fill : o.fills) {
        SimMailbox *mb = state.mailbox(fill.address);
        if (!mb)
            return usage(qPrintable("--generate: no seeded mailbox " + fill.address));
        if (!fillFolder(*mb, fill.label, {}, fill.count, &error))
            return usage(
                qPrintable("--generate " + fill.address + "/" + fill.label + ": " + error));
    }
    for (const auto &[address, file] : o.registrations) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly) || !state.registerKey(address, f.readAll(), &error))
            return usage(qPrintable("--register " + address + ": " +
                                    (error.isEmpty() ? "cannot read " + file : error)));
    }

    TestCa ca;
    std::string caError;
    if (!ca.generate(&caError))
        return usage(caError.c_str());
    if (!writeFile(o.stateDir + "/ca.pem", QByteArray::fromStdString(ca.caPem())))
        return usage("cannot write ca.pem");

    SimServer server(state, ca.serverCert(), ca.serverKey());
    const int httpsPort = server.bind(o.port);
    if (httpsPort <= 0)
        return usage("cannot listen on the HTTPS port");
    SntpResponder sntp(o.ntpOffset);
    const int ntpPort = sntp.bind(o.ntpPort);
    if (ntpPort <= 0)
        return usage("cannot bind the SNTP port");
    sntp.start();

    const QByteArray ports = QJsonDocument(QJsonObject{{"https", httpsPort}, {"ntp", ntpPort}})
                                 .toJson(QJsonDocument::Compact);
    if (!writeFile(o.stateDir + "/ports.json", ports))
        return usage("cannot write ports.json");
    std::fprintf(stderr, "edelivery-sim: https://127.0.0.1:%d, SNTP 127.0.0.1:%d%s\n", httpsPort,
                 ntpPort, o.demo ? ", demo mode" : "");

    std::thread stopper([&] {
        if (!state.waitForShutdown(o.lifetime))
            std::fprintf(stderr, "edelivery-sim: lifetime of %d s is over\n", o.lifetime);
        state.requestShutdown(); // wakes delayed answers too
        server.stop();
    });
    server.run();
    state.requestShutdown();
    stopper.join();
    sntp.stop();
    return 0;
}
