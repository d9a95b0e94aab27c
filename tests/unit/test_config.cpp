// The configuration database: defaults of a new file, round trips of the records, atomic saves
// and what a damaged value gets. Real SQLCipher files, a fake secret store.

#include "storage/ConfigSchema.h"
#include "storage/SqlDb.h"
#include "test_storage_util.h"

#include <QtTest>

namespace {

using Row = QStringList; // type, idx, key, value

QVector<Row> rowsOf(const QString &where)
{
    SqlDb db;
    db.open(configfile, dbkey);
    QVector<Row> out;
    for (const SqlRow &r : db.query(QStringLiteral("SELECT config_type, config_idx, config_key, "
                                                   "config_value FROM config WHERE ") +
                                    where + QStringLiteral(" ORDER BY id")))
        out.append({r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString()});
    return out;
}

void execConfig(const QString &sql, const SqlParams &params = {})
{
    SqlDb db;
    db.open(configfile, dbkey);
    db.exec(sql, params);
}

TSkrzynka mailbox(int n)
{
    TSkrzynka m;
    m.name = QString::fromUtf8("Skrzynka %1 – Łódź 'O\"Brien'").arg(n);
    m.address = QStringLiteral("AE:PL-1234%1-ABCDE-FGHIJ-00").arg(n);
    m.sysname = QStringLiteral("SYS%1").arg(n);
    m.keyprv = QStringLiteral("-----BEGIN ENCRYPTED PRIVATE KEY-----\r\nMIIFHDBOBgkqhkiG9w0B%1\r\n"
                              "-----END ENCRYPTED PRIVATE KEY-----\r\n")
                   .arg(n);
    m.keypub =
        QStringLiteral("-----BEGIN PUBLIC KEY-----\nMIIBIjAN%1\n-----END PUBLIC KEY-----\n").arg(n);
    m.csr = QString::fromUtf8("-----BEGIN CERTIFICATE REQUEST-----\r\nżółć%1\r\n").arg(n);
    m.def_toemail = QStringLiteral("a%1@example.pl, b@example.pl").arg(n);
    m.def_ccemail = QStringLiteral("c%1@example.pl").arg(n);
    m.token = QStringLiteral("token-in-memory-%1").arg(n);
    m.token_exp = 1234;
    return m;
}

void compareStored(const TSkrzynka &a, const TSkrzynka &b)
{
    QCOMPARE(a.name, b.name);
    QCOMPARE(a.address, b.address);
    QCOMPARE(a.sysname, b.sysname);
    QCOMPARE(a.keyprv, b.keyprv);
    QCOMPARE(a.keypub, b.keypub);
    QCOMPARE(a.csr, b.csr);
    QCOMPARE(a.def_toemail, b.def_toemail);
    QCOMPARE(a.def_ccemail, b.def_ccemail);
}

} // namespace

class TestConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_fx = std::make_unique<StorageFixture>();
        initstorage();
        loadconfig(); // as at start-up; also clears a failed load left by the previous test
    }
    void cleanup() { m_fx.reset(); }

    void newFileDefaults();
    void mailboxesRoundTrip();
    void gapsAndLenientBase64();
    void smtpRoundTrip();
    void smtpCertificatePin();
    void winstateRoundTrip();
    void failingSavesLeaveRowsAsTheyWere();
    void storedIntegerNotANumber();
    void unusableMailboxIndexSkipped_data();
    void unusableMailboxIndexSkipped();
    void failedLoadRefusesMailboxSave();
    void missingConfigFile();
    void saveNeverDropsRowsItDidNotLoad();

private:
    std::unique_ptr<StorageFixture> m_fx;
};

void TestConfig::newFileDefaults()
{
    const QVector<Row> rows = rowsOf(QStringLiteral("1"));
    const QStringList keys = {"host",      "port",       "authtype",  "ssltype",  "username",
                              "pass",      "from",       "fromdsc",   "subject",  "bodyheader",
                              "wnd_width", "wnd_height", "wnd_state", "spl1_pos", "spl2_pos"};
    QCOMPARE(rows.size(), keys.size());
    for (int i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows[i][0], QString(i < 10 ? "smtpcfg" : "winstate"));
        QCOMPARE(rows[i][1], QStringLiteral("0"));
        QCOMPARE(rows[i][2], keys[i]);
    }
    QCOMPARE(rows[1][3], QStringLiteral("0"));
    QCOMPARE(rows[2][3], QStringLiteral("6"));
    QCOMPARE(rows[8][3], QStringLiteral("Tarnvel - <temat>"));
    QCOMPARE(rows[9][3], tobase64line(defaultBodyHeader()));
    QVERIFY(!rows[9][3].contains(QLatin1Char('\n')));
    QCOMPARE(configDefaultRowsSql().count(QStringLiteral("\r\nINSERT")), 14);

    // Without a mailbox row the SMTP rows are not read at all.
    loadconfig();
    QVERIFY(skrzynki.isEmpty());
    QCOMPARE(smtpcfg.authtype, 0);
    QCOMPARE(smtpcfg.subject, QString());

    skrzynki = {mailbox(0)};
    savemailboxes();
    loadconfig();
    QCOMPARE(smtpcfg.authtype, 6);
    QCOMPARE(smtpcfg.port, 0);
    QCOMPARE(smtpcfg.subject, QStringLiteral("Tarnvel - <temat>"));
    QCOMPARE(
        smtpcfg.bodyheader,
        QString::fromUtf8("Przekazana wiadomość z systemu eDoręczeń\r\nOd: <nadawca>\r\nDo: "
                          "<skrzynka>\r\nTemat: <temat>\r\nData utworzenia: <data wplyw>\r\n"
                          "Data doręczenia: <data dor>\r\n--- poniżej treść wiadomości ---\r\n"));
}

void TestConfig::mailboxesRoundTrip()
{
    const QVector<TSkrzynka> three = {mailbox(0), mailbox(1), mailbox(2)};
    skrzynki = three;
    savemailboxes();
    QVector<Row> rows = rowsOf(QStringLiteral("config_type = 'mailbox'"));
    QCOMPARE(rows.size(), 24);
    const QStringList order = {"name",       "address", "sysname", "deftoemail",
                               "defccemail", "keyprv",  "keypub",  "csr"};
    for (int i = 0; i < 24; ++i) {
        QCOMPARE(rows[i][1], QString::number(i / 8));
        QCOMPARE(rows[i][2], order[i % 8]);
        QVERIFY2(!rows[i][3].contains(QLatin1String("token-in-memory")), "token stored");
    }
    QCOMPARE(rows[5][3], tobase64line(three[0].keyprv)); // keys as one base64 line

    loadconfig();
    QCOMPARE(skrzynki.size(), 3);
    for (int i = 0; i < 3; ++i)
        compareStored(skrzynki[i], three[i]);
    QCOMPARE(skrzynki[0].token, QString()); // tokens live in memory only
    QCOMPARE(skrzynki[0].token_exp, 0);

    deletemailbox(skrzynki, 1);
    savemailboxes();
    rows = rowsOf(QStringLiteral("config_type = 'mailbox'"));
    QCOMPARE(rows.size(), 16);
    QCOMPARE(rows.last()[1], QStringLiteral("1"));
    loadconfig();
    QCOMPARE(skrzynki.size(), 2);
    compareStored(skrzynki[0], three[0]);
    compareStored(skrzynki[1], three[2]);
}

void TestConfig::gapsAndLenientBase64()
{
    const QString pem =
        QStringLiteral("-----BEGIN PRIVATE KEY-----\r\nAbc+/xyz\r\n-----END PRIVATE KEY-----\r\n");
    QString junk = tobase64line(pem);
    junk.insert(10, QStringLiteral("\r\n*= !"));
    junk.insert(40, QString::fromUtf8("\nż\t"));
    const QString insert = QStringLiteral(
        "INSERT INTO config (config_type, config_idx, config_key, config_value) VALUES "
        "('mailbox', :idx, :key, :val)");
    execConfig(insert, {{"idx", 0}, {"key", "name"}, {"val", "pierwsza"}});
    execConfig(insert, {{"idx", 2}, {"key", "keyprv"}, {"val", junk}});
    execConfig(insert, {{"idx", 2}, {"key", "nieznany"}, {"val", "x"}});
    execConfig(insert, {{"idx", -1}, {"key", "name"}, {"val", "ujemny"}});

    loadconfig();
    QCOMPARE(skrzynki.size(), 3);
    QCOMPARE(skrzynki[0].name, QStringLiteral("pierwsza"));
    compareStored(skrzynki[1], TSkrzynka());
    QCOMPARE(skrzynki[2].keyprv, pem);
    QCOMPARE(frombase64lenient(QStringLiteral("QU=JD\r\nRA")), QStringLiteral("ABCD"));
}

void TestConfig::smtpRoundTrip()
{
    skrzynki = {mailbox(0)};
    savemailboxes();
    smtpcfg.host = QStringLiteral("smtp.example.pl");
    smtpcfg.port = 587;
    smtpcfg.authtype = 2;
    smtpcfg.ssltype = 2;
    smtpcfg.username = QStringLiteral("jan");
    smtpcfg.pass = QStringLiteral("p'a\"ss");
    smtpcfg.from = QStringLiteral("jan@example.pl");
    smtpcfg.fromdsc = QString::fromUtf8("Jan Kowalski – Urząd");
    smtpcfg.subject = QStringLiteral("Fwd: <temat>");
    smtpcfg.bodyheader = QString::fromUtf8("Linia 1\r\nLinia ż 2\r\n");
    const Tsmtpcfg saved = smtpcfg;
    // A row that is missing is not created by the save.
    execConfig(QStringLiteral("DELETE FROM config WHERE config_key = 'fromdsc'"));
    savesmtpcfg();
    QCOMPARE(rowsOf(QStringLiteral("config_type = 'smtpcfg'")).size(), 9);

    smtpcfg = Tsmtpcfg();
    loadconfig();
    QCOMPARE(smtpcfg.host, saved.host);
    QCOMPARE(smtpcfg.port, 587);
    QCOMPARE(smtpcfg.authtype, 2);
    QCOMPARE(smtpcfg.ssltype, 2);
    QCOMPARE(smtpcfg.username, saved.username);
    QCOMPARE(smtpcfg.pass, saved.pass);
    QCOMPARE(smtpcfg.from, saved.from);
    QCOMPARE(smtpcfg.fromdsc, QString());
    QCOMPARE(smtpcfg.subject, saved.subject);
    QCOMPARE(smtpcfg.bodyheader, saved.bodyheader);
}

// The trusted certificate has a row of its own, only while there is one; a file without it
// (from before) loads as trusting nothing, and a value that does not read as a pin too.
void TestConfig::smtpCertificatePin()
{
    skrzynki = {mailbox(0)};
    savemailboxes();
    smtpcfg = Tsmtpcfg();
    smtpcfg.host = QStringLiteral("poczta.gmina.pl");
    smtpcfg.port = 465;
    savesmtpcfg();
    const QString pinRows = QStringLiteral("config_type = 'smtpcfg' AND config_key = 'certpin'");
    QCOMPARE(rowsOf(pinRows).size(), 0);
    loadconfig();
    QVERIFY(smtpcfg.certsha256.isEmpty());

    const QString fingerprint = QStringLiteral("AB:").repeated(31) + QStringLiteral("CD");
    smtpcfg.certhost = QStringLiteral("poczta.gmina.pl");
    smtpcfg.certport = 465;
    smtpcfg.certsha256 = fingerprint;
    savesmtpcertpin();
    savesmtpcertpin();
    QCOMPARE(rowsOf(pinRows).size(), 1);
    smtpcfg = Tsmtpcfg();
    loadconfig();
    QCOMPARE(smtpcfg.certhost, QStringLiteral("poczta.gmina.pl"));
    QCOMPARE(smtpcfg.certport, 465);
    QCOMPARE(smtpcfg.certsha256, fingerprint);
    QCOMPARE(smtpcfg.host, QStringLiteral("poczta.gmina.pl"));

    smtpcfg.certsha256.clear();
    savesmtpcfg();
    QCOMPARE(rowsOf(pinRows).size(), 0);

    execConfig(QStringLiteral("INSERT INTO config (config_type, config_idx, config_key, "
                              "config_value) VALUES ('smtpcfg', 0, 'certpin', 'AB:CD x')"));
    smtpcfg.certsha256 = fingerprint;
    loadconfig();
    QVERIFY(smtpcfg.certsha256.isEmpty());
    QVERIFY(smtpcfg.certhost.isEmpty());
}

void TestConfig::winstateRoundTrip()
{
    savewinstate(1, 2, 3, 4, 5);
    savewinstate(1280, 800, 2, 300, 250);
    const QVector<Row> rows = rowsOf(QStringLiteral("config_type = 'winstate'"));
    QCOMPARE(rows.size(), 5);
    loadwinstate();
    QCOMPARE(winstate.wnd_width, 1280);
    QCOMPARE(winstate.wnd_height, 800);
    QCOMPARE(winstate.wnd_state, 2);
    QCOMPARE(winstate.spl1_pos, 300);
    QCOMPARE(winstate.spl2_pos, 250);

    execConfig(QStringLiteral("DELETE FROM config WHERE config_key = 'spl2_pos'"));
    winstate.spl2_pos = 77;
    loadwinstate();
    QCOMPARE(winstate.spl2_pos, 77); // no row: the field keeps its value
}

void TestConfig::failingSavesLeaveRowsAsTheyWere()
{
    skrzynki = {mailbox(0), mailbox(1), mailbox(2)};
    savemailboxes();
    savewinstate(10, 20, 0, 30, 40);
    const QVector<Row> before = rowsOf(QStringLiteral("1"));
    // The disk "fills up" in the middle of the second mailbox and of the window state.
    execConfig(QStringLiteral(
        "CREATE TRIGGER boom BEFORE INSERT ON config WHEN (NEW.config_key = 'keypub' AND "
        "NEW.config_idx = 1) OR NEW.config_key = 'wnd_state' BEGIN SELECT RAISE(ABORT, "
        "'database or disk is full'); END;"));

    skrzynki[0].name = QStringLiteral("zmieniona");
    try {
        savemailboxes();
        QFAIL("the failure did not reach the caller");
    } catch (const StorageError &e) {
        QCOMPARE(e.message(), QStringLiteral("database or disk is full"));
    }
    QVERIFY_THROWS_EXCEPTION(StorageError, savewinstate(1, 1, 1, 1, 1));
    QCOMPARE(rowsOf(QStringLiteral("1")), before);
    loadconfig();
    QCOMPARE(skrzynki.size(), 3);
    compareStored(skrzynki[2], mailbox(2));
}

void TestConfig::storedIntegerNotANumber()
{
    skrzynki = {mailbox(0)};
    savemailboxes();
    execConfig(QStringLiteral("UPDATE config SET config_value = '58x' WHERE config_key = 'port'"));
    try {
        loadconfig();
        QFAIL("a damaged number was read");
    } catch (const StorageError &e) {
        QVERIFY2(e.message().contains(QLatin1String("port")) &&
                     e.message().contains(QLatin1String("58x")),
                 qPrintable(e.message()));
    }
    execConfig(
        QStringLiteral("UPDATE config SET config_value = '' WHERE config_key = 'wnd_height'"));
    QVERIFY_THROWS_EXCEPTION(StorageError, loadwinstate());
}

void TestConfig::unusableMailboxIndexSkipped_data()
{
    QTest::addColumn<QVariant>("idx");
    QTest::addColumn<int>("expectedCount");
    QTest::newRow("above the limit") << QVariant(10001) << 2;
    QTest::newRow("far above") << QVariant(qint64(1) << 40) << 2;
    QTest::newRow("negative") << QVariant(-3) << 2;
    QTest::newRow("text") << QVariant(QStringLiteral("abc")) << 2;
    QTest::newRow("fraction") << QVariant(2.5) << 2;
    QTest::newRow("null") << QVariant() << 2;
    QTest::newRow("at the limit") << QVariant(10000) << 10001;
}

void TestConfig::unusableMailboxIndexSkipped()
{
    QFETCH(QVariant, idx);
    QFETCH(int, expectedCount);
    skrzynki = {mailbox(0), mailbox(1)};
    savemailboxes();
    execConfig(QStringLiteral("INSERT INTO config (config_type, config_idx, config_key, "
                              "config_value) VALUES ('mailbox', :idx, 'name', 'obca')"),
               {{"idx", idx}});

    skrzynki.clear();
    loadconfig();
    QCOMPARE(skrzynki.size(), expectedCount);
    compareStored(skrzynki[0], mailbox(0));
    compareStored(skrzynki[1], mailbox(1));
    QCOMPARE(smtpcfg.authtype, 6); // the rest of the file was read too
    if (expectedCount > 2)
        QCOMPARE(skrzynki.last().name, QStringLiteral("obca"));
}

void TestConfig::failedLoadRefusesMailboxSave()
{
    skrzynki = {mailbox(0)};
    savemailboxes();
    const QVector<Row> stored = rowsOf(QStringLiteral("config_type = 'mailbox'"));
    execConfig(QStringLiteral("UPDATE config SET config_value = '58x' WHERE config_key = 'port'"));

    // The start-up load fails; the program runs on with whatever is in memory.
    skrzynki.clear();
    QVERIFY_THROWS_EXCEPTION(StorageError, loadconfig());
    skrzynki = {mailbox(7)};
    try {
        savemailboxes();
        QFAIL("mailboxes saved over a configuration that could not be read");
    } catch (const StorageError &e) {
        QVERIFY2(e.message().startsWith(QString::fromUtf8("Nie zapisano skrzynek")) &&
                     e.message().contains(QLatin1String("58x")),
                 qPrintable(e.message()));
    }
    QCOMPARE(rowsOf(QStringLiteral("config_type = 'mailbox'")), stored);

    // Once the file reads again, saving works again.
    execConfig(QStringLiteral("UPDATE config SET config_value = '25' WHERE config_key = 'port'"));
    loadconfig();
    compareStored(skrzynki[0], mailbox(0));
    skrzynki.append(mailbox(1));
    savemailboxes();
    QCOMPARE(rowsOf(QStringLiteral("config_type = 'mailbox'")).size(), 16);
}

void TestConfig::missingConfigFile()
{
    QFile::remove(configfile);
    skrzynki = {mailbox(0)};
    winstate.wnd_width = 5;
    loadconfig();
    savemailboxes();
    savesmtpcfg();
    savewinstate(1, 1, 1, 1, 1);
    loadwinstate();
    const QString text = QStringLiteral("Config not found: ") + configfile;
    QCOMPARE(m_fx->messages, QStringList({text, text, text, text}));
    QCOMPARE(skrzynki.size(), 1);
    QCOMPARE(winstate.wnd_width, 5);
    QVERIFY(!QFile::exists(configfile)); // nothing created it again
}

// Another writer (a second instance, as before one writer per folder was enforced) added a
// mailbox with its private key after this process loaded: saving this process's list would
// delete it. The save is refused and the file keeps everything.
void TestConfig::saveNeverDropsRowsItDidNotLoad()
{
    skrzynki = {mailbox(0)};
    savemailboxes();
    savemailboxes(); // its own rows are no change under it
    const QString insert = QStringLiteral(
        "INSERT INTO config (config_type, config_idx, config_key, config_value) VALUES "
        "('mailbox', 1, :key, :val)");
    execConfig(insert, {{"key", "name"}, {"val", "nowa"}});
    execConfig(insert, {{"key", "keyprv"}, {"val", tobase64line(QStringLiteral("klucz B"))}});
    const QVector<Row> stored = rowsOf(QStringLiteral("config_type = 'mailbox'"));

    skrzynki[0].name = QStringLiteral("zmieniona");
    try {
        savemailboxes();
        QFAIL("saved over mailboxes it never loaded");
    } catch (const StorageError &e) {
        QVERIFY2(e.message().startsWith(QString::fromUtf8(
                     "Nie zapisano skrzynek: od ich odczytu skrzynki zapisane w pliku "
                     "konfiguracji zmienił inny program")),
                 qPrintable(e.message()));
    }
    QCOMPARE(rowsOf(QStringLiteral("config_type = 'mailbox'")), stored);

    // A changed value or a removed row counts as well; after a load, saving works again.
    loadconfig();
    QCOMPARE(skrzynki.size(), 2);
    QCOMPARE(skrzynki[1].keyprv, QStringLiteral("klucz B"));
    execConfig(QStringLiteral("UPDATE config SET config_value = 'inna' WHERE config_idx = 1 "
                              "AND config_key = 'name'"));
    QVERIFY_THROWS_EXCEPTION(StorageError, savemailboxes());
    loadconfig();
    execConfig(QStringLiteral("DELETE FROM config WHERE config_idx = 1 AND config_key = 'name'"));
    QVERIFY_THROWS_EXCEPTION(StorageError, savemailboxes());
    loadconfig();
    skrzynki.removeLast();
    savemailboxes();
    loadconfig();
    QCOMPARE(skrzynki.size(), 1);
}

QTEST_GUILESS_MAIN(TestConfig)
#include "test_config.moc"
