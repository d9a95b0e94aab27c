// Key pair and request generation, read back with the openssl command-line tool.

#include "mailboxes/KeyMaterial.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run
{
    int code = -1;
    QString out;
};

Run openssl(const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    p.closeWriteChannel();
    if (!p.waitForFinished(30000))
        return {};
    return {p.exitCode(), QString::fromUtf8(p.readAll())};
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QString &text)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(text.toUtf8());
    return path;
}

// The tag openssl asn1parse shows for the value that follows the given object's line.
QString stringTypeAfter(const QString &asn1, const QString &object)
{
    const QStringList lines = asn1.split('\n');
    for (int i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].contains(QStringLiteral(":") + object))
            return lines[i + 1].section(QStringLiteral("prim:"), 1).trimmed().section(' ', 0, 0);
    return {};
}

} // namespace

class TestKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void csrSubjectAndTypes()
    {
        const CsrSubject s{"PL",
                           QString::fromUtf8(" łódzkie "),
                           QString::fromUtf8("Łódź"),
                           QString::fromUtf8("Zürich AG"),
                           "IT dept",
                           " biuro@example.pl ",
                           "*.example.pl"};
        const KeyMaterial k = generatekeys(s);
        QVERIFY(k.privatePem.startsWith("-----BEGIN ENCRYPTED PRIVATE KEY-----\n"));
        QVERIFY(k.publicPem.startsWith("-----BEGIN PUBLIC KEY-----\n"));
        QVERIFY(k.csrPem.startsWith("-----BEGIN CERTIFICATE REQUEST-----\n"));

        QTemporaryDir dir;
        const QString csr = writeFile(dir, "req.csr", k.csrPem);
        const Run verify = openssl({"req", "-verify", "-noout", "-text", "-nameopt",
                                    "utf8,sep_comma_plus_space", "-in", csr});
        QVERIFY2(verify.code == 0, qPrintable(verify.out));
        QVERIFY2(verify.out.contains(QString::fromUtf8(
                     "Subject: CN=*.example.pl, OU=IT dept, ST=lodzkie, O=Zürich AG, C=PL, "
                     "L=Lodz, emailAddress=biuro@example.pl")),
                 qPrintable(verify.out));
        QVERIFY(verify.out.contains("Public-Key: (2048 bit)"));
        QVERIFY(verify.out.contains("sha256WithRSAEncryption"));

        const Run asn1 = openssl({"asn1parse", "-in", csr});
        QCOMPARE(asn1.code, 0);
        // '*' is outside the PrintableString set: the common name must go as UTF8String.
        QCOMPARE(stringTypeAfter(asn1.out, "commonName"), QString("UTF8STRING"));
        QCOMPARE(stringTypeAfter(asn1.out, "organizationalUnitName"), QString("PRINTABLESTRING"));
        QCOMPARE(stringTypeAfter(asn1.out, "organizationName"), QString("UTF8STRING"));
        QCOMPARE(stringTypeAfter(asn1.out, "localityName"), QString("PRINTABLESTRING"));
        QCOMPARE(stringTypeAfter(asn1.out, "countryName"), QString("PRINTABLESTRING"));
        QCOMPARE(stringTypeAfter(asn1.out, "emailAddress"), QString("IA5STRING"));

        // The public key in the request is the one shown beside it.
        const Run pub = openssl({"req", "-in", csr, "-noout", "-pubkey"});
        QCOMPARE(pub.out, k.publicPem);

        const QString key = writeFile(dir, "key.pem", k.privatePem);
        const Run pkey = openssl({"pkey", "-passin", "pass:", "-in", key, "-pubout"});
        QVERIFY2(pkey.code == 0, qPrintable(pkey.out));
        QCOMPARE(pkey.out, k.publicPem);
        // Really encrypted: without a pass phrase openssl cannot read it.
        QVERIFY(openssl({"pkey", "-passin", "pass:x", "-in", key}).code != 0);
        const Run info = openssl({"asn1parse", "-in", key});
        QVERIFY(info.out.contains("aes-256-cbc"));
    }

    void emptyEntriesLeftOut()
    {
        const KeyMaterial k =
            generatekeys({"PL", "mazowieckie", "Warszawa", "Firma", "  ", "", "*.firma.pl"});
        QTemporaryDir dir;
        const Run verify =
            openssl({"req", "-verify", "-noout", "-subject", "-nameopt", "sep_comma_plus_space",
                     "-in", writeFile(dir, "r.csr", k.csrPem)});
        QCOMPARE(verify.code, 0);
        QVERIFY2(verify.out.contains(
                     "subject=CN=*.firma.pl, ST=mazowieckie, O=Firma, C=PL, L=Warszawa\n"),
                 qPrintable(verify.out));
    }

    void eachClickMakesNewKey()
    {
        const CsrSubject s{"PL", "a", "b", "c", "", "", "*.d.pl"};
        QVERIFY(generatekeys(s).publicPem != generatekeys(s).publicPem);
    }

    void nonAsciiEmailRefused()
    {
        // An IA5String cannot carry it; writing the bytes anyway would give a malformed request.
        QVERIFY_THROWS_EXCEPTION(
            KeyError, generatekeys({"PL", "a", "b", "c", "", QString::fromUtf8("jü@x.pl"), "*.d"}));
        // Polish letters are transliterated first, so they pass.
        QVERIFY(generatekeys({"PL", "a", "b", "c", "", QString::fromUtf8("łoś@x.pl"), "*.d"})
                    .csrPem.size() > 0);
    }

    void printableSet()
    {
        QVERIFY(isprintablestring("Abc 09 '()+,-./:=?"));
        for (const char *s : {"a@b", "*.x", "a_b", "a&b", "a;b", "a!b", "a\"b"})
            QVERIFY2(!isprintablestring(s), s);
        QVERIFY(!isprintablestring(QString::fromUtf8("ü")));
    }

    void readablePrivateKey()
    {
        const KeyMaterial k = generatekeys({"PL", "a", "b", "c", "", "", "*.d.pl"});
        QVERIFY(isreadableprivatekey(k.privatePem));
        QString crlf = k.privatePem;
        crlf.replace("\n", "\r\n");
        QVERIFY(isreadableprivatekey(crlf));
        QVERIFY(!isreadableprivatekey(k.publicPem));
        QVERIFY(!isreadableprivatekey("garbage"));
        QVERIFY(!isreadableprivatekey(""));
        QString broken = k.privatePem;
        broken[100] = broken[100] == 'A' ? 'B' : 'A';
        QVERIFY(!isreadableprivatekey(broken));

        // A key under a real pass phrase cannot be used without a prompt: not readable.
        QTemporaryDir dir;
        const QString plain = writeFile(dir, "k.pem", k.privatePem);
        const Run other = openssl({"pkcs8", "-topk8", "-v2", "aes-256-cbc", "-passin",
                                   "pass:", "-passout", "pass:secret", "-in", plain});
        QCOMPARE(other.code, 0);
        QVERIFY(!isreadableprivatekey(other.out));
        // An unencrypted PKCS #8 key is readable too.
        const Run clear = openssl({"pkey", "-passin", "pass:", "-in", plain});
        QVERIFY(isreadableprivatekey(clear.out));
        // A readable key of another kind cannot sign the RS256 assertion.
        const Run ec =
            openssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256"});
        QCOMPARE(ec.code, 0);
        QVERIFY(!isreadableprivatekey(ec.out));
    }
};

QTEST_GUILESS_MAIN(TestKeys)
#include "test_keys.moc"
