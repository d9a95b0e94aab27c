// The e-mail a forward sends, read back as a mail program reads it (Python's e-mail parser):
// every header decodes to exactly the text that went in, every attachment arrives byte for
// byte under its own name, and the spooled wire form is what DATA needs.

#include "forward/MailAddresses.h"
#include "forward/MimeComposer.h"
#include "forward/SmtpError.h"
#include "forward/SmtpTexts.h"
#include "tests/support/SmtpSink.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// What the server does after DATA: drops the final "." line and one dot of every line that
// starts with one.
QByteArray unstuff(const QByteArray &wire)
{
    QByteArray body = wire;
    if (body.endsWith("\r\n.\r\n"))
        body.chop(3);
    QList<QByteArray> lines = body.split('\n');
    for (QByteArray &line : lines)
        if (line.startsWith('.'))
            line.remove(0, 1);
    return lines.join('\n');
}

// A problem of the wire form, or empty: bare LF or CR, lines over 998 characters, a missing
// terminator, a lone "." before the end.
QString wireProblem(const QByteArray &wire)
{
    if (!wire.endsWith("\r\n.\r\n"))
        return "no terminating line";
    const QByteArray body = wire.chopped(3);
    const QList<QByteArray> lines = body.split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        if (!line.endsWith('\r'))
            return QStringLiteral("line %1 ends without CR").arg(i);
        if (line.chopped(1).contains('\r'))
            return QStringLiteral("bare CR in line %1").arg(i);
        if (line.size() - 1 > 998)
            return QStringLiteral("line %1 is %2 characters").arg(i).arg(line.size() - 1);
        if (line == ".\r")
            return QStringLiteral("line %1 would end the data early").arg(i);
    }
    return QString();
}

struct ReadBack
{
    QJsonObject mail;
    QByteArray wire;
};

ReadBack composeAndRead(const OutgoingMail &mail)
{
    ReadBack out;
    QTemporaryDir dir;
    const std::unique_ptr<MailSpool> spool = composeMail(mail, dir.path());
    out.wire = readAll(spool->path());
    const QString eml = dir.filePath("read.eml");
    QFile f(eml);
    f.open(QIODevice::WriteOnly);
    f.write(unstuff(out.wire));
    f.close();
    QString error;
    out.mail = readMail(eml, &error);
    if (!error.isEmpty())
        qWarning("read_mail.py: %s", qPrintable(error));
    return out;
}

// A value, not an array: QJsonArray{pair(...)} must nest it whatever the compiler, while an
// array there is copied by some compilers and nested by others.
QJsonValue pair(const QString &name, const QString &address)
{
    return QJsonArray{name, address};
}

OutgoingMail plainMail()
{
    OutgoingMail m;
    m.fromName = QStringLiteral("Urząd Gminy Łęczyca");
    m.fromAddress = QStringLiteral("sekretariat@leczyca.pl");
    m.to = QStringLiteral("Jan Kowalski <jan@odbiorca.pl>");
    m.subject = QStringLiteral("Tarnvel - Wezwanie");
    m.body = QStringLiteral("Treść\n");
    return m;
}

QByteArray sha256(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

} // namespace

class TestMailCompose : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void addressLists_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("parsed"); // "name|address"
        QTest::newRow("name with address, comma, bare address")
            << "Jan Kowalski <jan@a.pl>, ewa@b.pl"
            << QStringList{"Jan Kowalski|jan@a.pl", "|ewa@b.pl"};
        // A list the recipients dialog refuses is no list to send to.
        QTest::newRow("semicolon: refused as the dialog refuses it")
            << "Jan Kowalski <jan@a.pl>; ewa@b.pl" << QStringList{};
        QTest::newRow("comma inside a quoted name stays one recipient")
            << "\"Kowalski, Jan\" <jan@a.pl>" << QStringList{"Kowalski, Jan|jan@a.pl"};
        QTest::newRow("escaped quote inside a quoted name")
            << "\"Urząd \\\"Stary\\\", Łódź\" <u@a.pl>"
            << QStringList{"Urząd \"Stary\", Łódź|u@a.pl"};
        QTest::newRow("empty items: refused") << " , ;ewa@b.pl,, " << QStringList{};
        QTest::newRow("brackets in brackets: refused, never \"kopia@example.pl>\"")
            << "Kopia <Dział Kopii <kopia@example.pl>>" << QStringList{};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void addressLists()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, parsed);
        QStringList got;
        for (const MailAddress &a : parseAddressList(text))
            got.append(a.name + '|' + a.address);
        QCOMPARE(got, parsed);
    }

    void fullMessage()
    {
        QTemporaryDir files;
        const QString pdfName = QStringLiteral("Wezwanie do uzupełnienia – żółć.pdf");
        const QString csvName = QStringLiteral("dane.csv");
        QByteArray pdf;
        for (int i = 0; i < 256 * 40; ++i)
            pdf.append(char(i * 7 + i / 256)); // every byte value, CR and LF among them
        const QByteArray csv = "a;b\r\n.1;2\n\r\n";
        for (const auto &[name, data] : {std::pair{pdfName, pdf}, std::pair{csvName, csv}}) {
            QFile f(files.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(data);
        }

        OutgoingMail m = plainMail();
        m.to = QStringLiteral("Jan Kowalski <jan@odbiorca.pl>, \"Nowak, Ewa\" <ewa@odbiorca.pl>");
        m.cc = QStringLiteral("kancelaria@leczyca.pl");
        m.subject = QStringLiteral("Tarnvel - Wezwanie do uzupełnienia braków formalnych");
        m.body = QStringLiteral("Przekazana wiadomość z systemu eDoręczeń\r\nOd: ZUS\r\n"
                                ".kropka na początku\r\n.\r\n..dwie\r\nkoniec");
        m.attachments = {files.filePath(pdfName), files.filePath(csvName)};
        const ReadBack r = composeAndRead(m);
        QCOMPARE(wireProblem(r.wire), QString());
        QVERIFY(r.wire.contains("\r\n..kropka na pocz")); // dot-stuffed on the wire

        const QJsonObject mail = r.mail;
        QCOMPARE(mail.value("defects").toArray(), QJsonArray());
        QCOMPARE(mail.value("subject").toString(), m.subject);
        QCOMPARE(mail.value("from").toArray(),
                 QJsonArray{pair("Urząd Gminy Łęczyca", "sekretariat@leczyca.pl")});
        QCOMPARE(mail.value("to").toArray(), (QJsonArray{pair("Jan Kowalski", "jan@odbiorca.pl"),
                                                         pair("Nowak, Ewa", "ewa@odbiorca.pl")}));
        QCOMPARE(mail.value("cc").toArray(), QJsonArray{pair("", "kancelaria@leczyca.pl")});
        QCOMPARE(mail.value("x_mailer").toString(), "Tarnvel v" TARNVEL_VERSION_STRING);
        QVERIFY(!mail.value("date").toString().isEmpty());
        QVERIFY(mail.value("message_id").toString().endsWith("@leczyca.pl>"));
        QCOMPARE(mail.value("content_type").toString(), "multipart/mixed");
        QCOMPARE(mail.value("body_charset").toString(), "utf-8");
        QCOMPARE(mail.value("body").toString(),
                 QStringLiteral("Przekazana wiadomość z systemu eDoręczeń\nOd: ZUS\n"
                                ".kropka na początku\n.\n..dwie\nkoniec\n"));
        const QJsonArray attachments = mail.value("attachments").toArray();
        QCOMPARE(attachments.size(), 2);
        QCOMPARE(attachments[0]["filename"].toString(), pdfName);
        QCOMPARE(attachments[0]["content_type"].toString(), "application/pdf");
        QCOMPARE(attachments[0]["transfer_encoding"].toString(), "base64");
        QCOMPARE(attachments[0]["size"].toInt(), pdf.size());
        QCOMPARE(attachments[0]["sha256"].toString().toLatin1(), sha256(pdf));
        QCOMPARE(attachments[1]["filename"].toString(), csvName);
        QCOMPARE(attachments[1]["sha256"].toString().toLatin1(), sha256(csv));

        const std::unique_ptr<MailSpool> spool = composeMail(m);
        QCOMPARE(spool->envelopeFrom(), QByteArray("sekretariat@leczyca.pl"));
        QCOMPARE(spool->recipients(), (QList<QByteArray>{"jan@odbiorca.pl", "ewa@odbiorca.pl",
                                                         "kancelaria@leczyca.pl"}));
    }

    void withoutAttachmentsOnePlainPart()
    {
        OutgoingMail m = plainMail();
        m.fromName.clear();
        const QJsonObject mail = composeAndRead(m).mail;
        QCOMPARE(mail.value("content_type").toString(), "text/plain");
        QCOMPARE(mail.value("attachments").toArray(), QJsonArray());
        QCOMPARE(mail.value("body").toString(), QStringLiteral("Treść\n"));
        QCOMPARE(mail.value("from").toArray(), QJsonArray{pair("", "sekretariat@leczyca.pl")});
        QVERIFY(mail.value("cc").isNull());
    }

    // Header texts come from outside: the service's subjects, mailbox and sender names. None
    // may start a header of its own, and each must read back as what was meant.
    void hostileHeaders_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expectedSubject");
        QTest::addColumn<QString>("expectedName");

        QTest::newRow("line breaks cannot start a header") << "Wezwanie\r\nBcc: szpieg@obcy.pl"
                                                           << "Urząd\r\nBcc: szpieg@obcy.pl"
                                                           << "Wezwanie Bcc: szpieg@obcy.pl"
                                                           << "Urząd Bcc: szpieg@obcy.pl";
        QTest::newRow("bare LF, CR and other controls") << "a\nb\rc\td\x01"
                                                        << "\tx\n\ny "
                                                        << "a b c d"
                                                        << "x y";
        QTest::newRow("encoded-word look-alikes stay text")
            << "=?utf-8?B?SGFjaw==?= i =?iso-8859-2?Q?=B1?="
            << "=?utf-8?q?Szef?= <x>"
            << "=?utf-8?B?SGFjaw==?= i =?iso-8859-2?Q?=B1?="
            << "=?utf-8?q?Szef?= <x>";
        const QString longText = QStringLiteral("Zażółć gęślą jaźń ").repeated(112).left(2000);
        QTest::newRow("2,000 characters") << longText << longText << longText << longText;
        const QString oneWord = QString(2000, QLatin1Char('x'));
        QTest::newRow("2,000 characters without a blank")
            << oneWord << oneWord << oneWord << oneWord;
        QTest::newRow("quotes, commas and angle brackets in a name")
            << "\"Pilne\""
            << "Kowalski, \"Jan\" <jan@obcy.pl>"
            << "\"Pilne\""
            << "Kowalski, \"Jan\" <jan@obcy.pl>";
    }
    void hostileHeaders()
    {
        QFETCH(QString, subject);
        QFETCH(QString, name);
        QFETCH(QString, expectedSubject);
        QFETCH(QString, expectedName);
        OutgoingMail m = plainMail();
        m.subject = subject;
        m.fromName = name;
        const ReadBack r = composeAndRead(m);
        QCOMPARE(wireProblem(r.wire), QString());
        QCOMPARE(r.mail.value("subject").toString(), expectedSubject);
        QCOMPARE(r.mail.value("from").toArray(),
                 QJsonArray{pair(expectedName, "sekretariat@leczyca.pl")});
        QVERIFY(r.mail.value("bcc").isNull());
        QCOMPARE(r.mail.value("header_names").toArray().size(),
                 composeAndRead(plainMail()).mail.value("header_names").toArray().size());
    }

    // Attachment names get the cleaning the forward gives saved files ("?" and quotes
    // become "_"), so a name can never pose as an encoded word a reader would decode.
    void hostileAttachmentName()
    {
        QTemporaryDir files;
        const QString name = QStringLiteral("=?utf-8?B?SGFjaw==?= \"pismo\"; x=1.pdf");
        QFile f(files.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4\n");
        f.close();
        OutgoingMail m = plainMail();
        m.attachments = {f.fileName()};
        const QJsonArray attachments = composeAndRead(m).mail.value("attachments").toArray();
        QCOMPARE(attachments.size(), 1);
        QCOMPARE(attachments[0]["filename"].toString(),
                 QStringLiteral("=_utf-8_B_SGFjaw==_= _pismo_; x=1.pdf"));
    }

    // Names are written in UTF-8 (RFC 2231) whatever smaller charset would hold them: names
    // in ISO-8859-2 or Windows-1251 are dropped by common unpackers.
    void attachmentNamesInUtf8_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("Polish letters only") << QStringLiteral("Zażółcenie gęślą jaźń.pdf");
        QTest::newRow("Cyrillic") << QStringLiteral("Заявление.pdf");
        QTest::newRow("mixed with a dash") << QStringLiteral("Wezwanie – żółć.pdf");
    }
    void attachmentNamesInUtf8()
    {
        QFETCH(QString, name);
        QTemporaryDir files;
        QFile f(files.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4\n");
        f.close();
        OutgoingMail m = plainMail();
        m.attachments = {f.fileName()};
        const ReadBack r = composeAndRead(m);
        // RFC 2231, continued over lines when long ("filename*0*=UTF-8''...").
        static const QRegularExpression form(QStringLiteral("filename\\*(0\\*)?=utf-8''"),
                                             QRegularExpression::CaseInsensitiveOption);
        QVERIFY2(QString::fromLatin1(r.wire).contains(form), r.wire.constData());
        const QJsonArray attachments = r.mail.value("attachments").toArray();
        QCOMPARE(attachments.size(), 1);
        QCOMPARE(attachments[0]["filename"].toString(), name);
        QCOMPARE(attachments[0]["filename_charset"].toString(), "utf-8");
        QCOMPARE(attachments[0]["name_charset"].toString(), "utf-8");
        QCOMPARE(r.mail.value("defects").toArray(), QJsonArray());
    }

    void unreadableAttachment()
    {
        OutgoingMail m = plainMail();
        m.attachments = {QStringLiteral("/nonexistent/Załącznik.pdf")};
        try {
            composeMail(m);
            QFAIL("a missing attachment was not reported");
        } catch (const MailError &e) {
            QVERIFY2(e.message().startsWith(
                         MailText::attachmentUnreadable(QStringLiteral("Załącznik.pdf"), "")),
                     qPrintable(e.message()));
        }
    }

    // A list the parser refuses is never sent to whatever part of it could be read.
    void unreadableRecipientsFailTheLetter_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("cc");
        QTest::newRow("semicolon in To") << "a@b.pl; c@d.pl"
                                         << "";
        QTest::newRow("bracket left open in Cc") << "a@b.pl"
                                                 << "Ewa <e@d.pl";
        QTest::newRow("picked twice into one entry") << "Kopia <Dział <k@e.pl>>"
                                                     << "";
    }
    void unreadableRecipientsFailTheLetter()
    {
        QFETCH(QString, to);
        QFETCH(QString, cc);
        OutgoingMail m = plainMail();
        m.to = to;
        m.cc = cc;
        QVERIFY_THROWS_EXCEPTION(MailError, composeMail(m));
    }

    void wireFormOfARawMessage()
    {
        const std::unique_ptr<MailSpool> spool =
            spoolRawMessage("Subject: x\n\n.kropka\r\n..dwie\n.\nkoniec");
        QCOMPARE(readAll(spool->path()),
                 QByteArray("Subject: x\r\n\r\n..kropka\r\n...dwie\r\n..\r\nkoniec\r\n.\r\n"));
        const QString path = spool->path();
        QVERIFY(QFile::exists(path));
        QVERIFY((QFile::permissions(path) & (QFile::ReadOther | QFile::ReadGroup)) == 0);
    }
};

QTEST_GUILESS_MAIN(TestMailCompose)
#include "test_mail_compose.moc"
