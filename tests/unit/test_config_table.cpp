// The settings table against the files: every key survives a save and a load, a new file holds
// the table's defaults, and a config.bin written by an earlier build reads back unchanged and
// is written again row for row as that build wrote it.

#include "storage/ConfigSchema.h"
#include "storage/ConfigTable.h"
#include "storage/SqlDb.h"
#include "test_storage_util.h"

#include <QtTest>

namespace {

// The key of tests/data/config-v1.bin, written by the build before the settings table.
const char *const kFixtureKey = "0B5CB4A19DF4D5DF3F0DCB8A89D9F714329940E810E98F55BBE5D7DB463FE37F";
const char *const kFixture = TARNVEL_TEST_DATA "/config-v1.bin";

using Row = QStringList; // type, idx, key, type of value, value

QVector<Row> allRows()
{
    SqlDb db;
    db.open(configfile, dbkey);
    QVector<Row> out;
    for (const SqlRow &r : db.query(QStringLiteral(
             "SELECT config_type, config_idx, config_key, typeof(config_value), config_value "
             "FROM config ORDER BY id")))
        out.append(
            {r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString(), r[4].toString()});
    return out;
}

QVector<TSkrzynka> sampleMailboxes()
{
    TSkrzynka a;
    a.name = QString::fromUtf8("Urząd Gminy Łódź – \"kancelaria\" 'A'");
    a.address = QStringLiteral("AE:PL-12345-67890-ABCDE-11");
    a.sysname = QStringLiteral("KANCELARIA");
    a.keyprv = QStringLiteral("-----BEGIN ENCRYPTED PRIVATE KEY-----\r\nMIIFHDBOBgkq+/=\r\n"
                              "-----END ENCRYPTED PRIVATE KEY-----\r\n");
    a.keypub = QStringLiteral("-----BEGIN PUBLIC KEY-----\nMIIBIjAN\n-----END PUBLIC KEY-----\n");
    a.csr = QString::fromUtf8("-----BEGIN CERTIFICATE REQUEST-----\r\nżółć\r\n");
    a.def_toemail = QStringLiteral("a@example.pl, b@example.pl");
    a.def_ccemail = QStringLiteral("c@example.pl");
    TSkrzynka b; // a mailbox with every field empty
    TSkrzynka c;
    c.name = QStringLiteral("Druga");
    c.address = QStringLiteral("AE:PL-22222-33333-DDDDD-22");
    c.keyprv = QStringLiteral("k");
    return {a, b, c};
}

Tsmtpcfg sampleSmtp()
{
    Tsmtpcfg s;
    s.host = QStringLiteral("smtp.gmina.pl");
    s.port = 587;
    s.authtype = 3;
    s.ssltype = 2;
    s.username = QStringLiteral("jan");
    s.pass = QStringLiteral("p'a\"ss ż");
    s.from = QStringLiteral("jan@gmina.pl");
    s.fromdsc = QString::fromUtf8("Jan Kowalski – Urząd");
    s.subject = QStringLiteral("Fwd: <temat>");
    s.bodyheader = QString::fromUtf8("Linia 1\r\nLinia ż 2\r\n<temat>\r\n");
    s.certhost = QStringLiteral("smtp.gmina.pl");
    s.certport = 587;
    s.certsha256 = QStringLiteral("AB:").repeated(31) + QStringLiteral("CD");
    return s;
}

void writeSample()
{
    skrzynki = sampleMailboxes();
    savemailboxes();
    smtpcfg = sampleSmtp();
    savesmtpcfg();
    savewinstate(1280, 800, 2, 300, 250);
}

// A value for every field of the table, each different from the others and from the defaults,
// with the characters a stored form could mangle.
template <typename Record> Record distinctRecord(const QVector<Setting<Record>> &table, int seed)
{
    Record r;
    int n = seed;
    for (const Setting<Record> &s : table) {
        ++n;
        switch (s.type) {
        case SettingType::Text:
            // The window state has numbers only: no text member to write through.
            if constexpr (!std::is_same_v<Record, Twinstate>)
                r.*s.text =
                    QString::fromUtf8("%1 %2 – ż 'x' \"y\" +/=").arg(QLatin1String(s.key)).arg(n);
            break;
        case SettingType::Base64:
            if constexpr (!std::is_same_v<Record, Twinstate>)
                r.*s.text = QString::fromUtf8("%1\r\nlinia ł %2\n\tkoniec")
                                .arg(QLatin1String(s.key))
                                .arg(n);
            break;
        case SettingType::Number:
            r.*s.number = n % 2 ? 1000 + n : -n;
            break;
        case SettingType::CertPin:
            if constexpr (std::is_same_v<Record, Tsmtpcfg>) {
                r.certsha256 = QStringLiteral("EF:").repeated(31) + QStringLiteral("01");
                r.certport = 2525;
                r.certhost = QStringLiteral("poczta.example.pl");
            }
            break;
        }
    }
    return r;
}

template <typename Record>
void compareFields(const QVector<Setting<Record>> &table, const Record &got, const Record &want)
{
    for (const Setting<Record> &s : table) {
        const QByteArray what = QByteArray("key ") + s.key;
        if constexpr (!std::is_same_v<Record, Twinstate>)
            if (s.text)
                QVERIFY2(got.*s.text == want.*s.text, what.constData());
        if (s.number)
            QVERIFY2(got.*s.number == want.*s.number, what.constData());
    }
}

void useFixture()
{
    QFile::remove(configfile);
    QVERIFY(QFile::copy(QString::fromLatin1(kFixture), configfile));
    QFile::setPermissions(configfile, QFile::ReadOwner | QFile::WriteOwner);
    dbkey = QString::fromLatin1(kFixtureKey);
}

} // namespace

class TestConfigTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_fx = std::make_unique<StorageFixture>();
        initstorage();
        loadconfig();
    }
    void cleanup() { m_fx.reset(); }

    void everyKeyRoundTrips();
    void newFileHoldsTheDefaults();
    void readsFileOfEarlierBuild();
    void writesRowsAsEarlierBuild();

private:
    std::unique_ptr<StorageFixture> m_fx;
};

void TestConfigTable::everyKeyRoundTrips()
{
    const QVector<TSkrzynka> mailboxes = {distinctRecord(mailboxSettings(), 0),
                                          distinctRecord(mailboxSettings(), 50)};
    const Tsmtpcfg smtp = distinctRecord(smtpSettings(), 100);
    const Twinstate win = distinctRecord(winstateSettings(), 200);
    skrzynki = mailboxes;
    savemailboxes();
    smtpcfg = smtp;
    savesmtpcfg();
    savewinstate(win.wnd_width, win.wnd_height, win.wnd_state, win.spl1_pos, win.spl2_pos);

    skrzynki.clear();
    smtpcfg = Tsmtpcfg();
    winstate = Twinstate();
    loadconfig();
    loadwinstate();
    QCOMPARE(skrzynki.size(), 2);
    compareFields(mailboxSettings(), skrzynki[0], mailboxes[0]);
    compareFields(mailboxSettings(), skrzynki[1], mailboxes[1]);
    compareFields(smtpSettings(), smtpcfg, smtp);
    QCOMPARE(smtpcfg.certsha256, smtp.certsha256);
    QCOMPARE(smtpcfg.certport, smtp.certport);
    QCOMPARE(smtpcfg.certhost, smtp.certhost);
    compareFields(winstateSettings(), winstate, win);

    // One row per key, and base64 keys never hold the text itself.
    SqlDb db;
    db.open(configfile, dbkey);
    for (const Setting<Tsmtpcfg> &s : smtpSettings()) {
        const auto rows = db.query(QStringLiteral("SELECT config_value FROM config WHERE "
                                                  "config_type = 'smtpcfg' AND config_key = :k"),
                                   {{QStringLiteral("k"), QString::fromLatin1(s.key)}});
        QVERIFY2(rows.size() == 1, s.key);
        if (s.type == SettingType::Base64)
            QCOMPARE(rows[0][0].toString(), tobase64line(smtp.*s.text));
    }
}

void TestConfigTable::newFileHoldsTheDefaults()
{
    QVector<Row> expected;
    for (const Setting<Tsmtpcfg> &s : smtpSettings())
        if (s.defaultValue)
            expected.append({"smtpcfg", "0", s.key, "text", storedDefault(s)});
    for (const Setting<Twinstate> &s : winstateSettings())
        expected.append({"winstate", "0", s.key, "text", QStringLiteral("0")});
    QCOMPARE(allRows(), expected);

    // What the program reads back from them (the SMTP rows are read once there is a mailbox).
    skrzynki = {TSkrzynka()};
    savemailboxes();
    smtpcfg = distinctRecord(smtpSettings(), 300);
    winstate = distinctRecord(winstateSettings(), 400);
    loadconfig();
    loadwinstate();
    for (const Setting<Tsmtpcfg> &s : smtpSettings()) {
        if (s.text)
            QCOMPARE(smtpcfg.*s.text, *s.defaultValue);
        if (s.number)
            QCOMPARE(QString::number(smtpcfg.*s.number), *s.defaultValue);
    }
    QVERIFY(smtpcfg.certsha256.isEmpty()); // a new file trusts no certificate
    compareFields(winstateSettings(), winstate, Twinstate());
}

// tests/data/config-v1.bin was written by the build before the settings table, with
// writeSample().
void TestConfigTable::readsFileOfEarlierBuild()
{
    useFixture();
    loadconfig();
    loadwinstate();
    const QVector<TSkrzynka> mailboxes = sampleMailboxes();
    QCOMPARE(skrzynki.size(), mailboxes.size());
    for (int i = 0; i < mailboxes.size(); ++i)
        compareFields(mailboxSettings(), skrzynki[i], mailboxes[i]);
    const Tsmtpcfg smtp = sampleSmtp();
    compareFields(smtpSettings(), smtpcfg, smtp);
    QCOMPARE(smtpcfg.certsha256, smtp.certsha256);
    QCOMPARE(smtpcfg.certport, smtp.certport);
    QCOMPARE(smtpcfg.certhost, smtp.certhost);
    QCOMPARE(winstate.wnd_width, 1280);
    QCOMPARE(winstate.wnd_height, 800);
    QCOMPARE(winstate.wnd_state, 2);
    QCOMPARE(winstate.spl1_pos, 300);
    QCOMPARE(winstate.spl2_pos, 250);

    // And it saves into that file as it is.
    skrzynki[1].name = QStringLiteral("Trzecia");
    savemailboxes();
    loadconfig();
    QCOMPARE(skrzynki[1].name, QStringLiteral("Trzecia"));
}

// The same saves give the same rows, value types included, so that an earlier build reads
// what this one writes.
void TestConfigTable::writesRowsAsEarlierBuild()
{
    writeSample();
    const QVector<Row> written = allRows();
    useFixture();
    QCOMPARE(written, allRows());
}

QTEST_GUILESS_MAIN(TestConfigTable)
#include "test_config_table.moc"
