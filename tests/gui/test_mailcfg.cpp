// The SMTP settings dialog: it shows the stored settings, saves what passes the checks through
// the configuration file, stops at the first failed check with its box and the focus on the
// field, and tests the connection against a real SMTP server and a closed port.

#include "forward/SmtpClient.h"
#include "forward/mail_cfg.h"
#include "storage/fvar.h"
#include "tests/support/SmtpSink.h"
#include "tests/support/TempStorage.h"
#include "uikit/MojDBox.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTest>

namespace {

const QString kHeader = QStringLiteral("Przekazana wiadomość\r\nOd: <nadawca>\r\n\r\nKoniec\r\n");

Tsmtpcfg stored()
{
    Tsmtpcfg c;
    c.host = QStringLiteral("smtp.gmina.pl");
    c.port = 587;
    c.from = QStringLiteral("sekretariat@gmina.pl");
    c.fromdsc = QStringLiteral("Urząd Gminy Żółkiewka");
    c.subject = QStringLiteral("Pismo: <temat>");
    c.bodyheader = kHeader;
    c.username = QStringLiteral("sekretariat");
    c.pass = QStringLiteral("Tajne hasło");
    c.authtype = 3;
    c.ssltype = 2;
    return c;
}

void compareConfig(const Tsmtpcfg &got, const Tsmtpcfg &want)
{
    QCOMPARE(got.host, want.host);
    QCOMPARE(got.port, want.port);
    QCOMPARE(got.from, want.from);
    QCOMPARE(got.fromdsc, want.fromdsc);
    QCOMPARE(got.subject, want.subject);
    QCOMPARE(got.bodyheader, want.bodyheader);
    QCOMPARE(got.username, want.username);
    QCOMPARE(got.pass, want.pass);
    QCOMPARE(got.authtype, want.authtype);
    QCOMPARE(got.ssltype, want.ssltype);
}

// What the configuration file holds now, read back the way the program reads it (the file
// has a mailbox: without one the SMTP rows are not read).
Tsmtpcfg reread()
{
    smtpcfg = Tsmtpcfg();
    loadconfig();
    return smtpcfg;
}

} // namespace

class TestMailCfg : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempStorage> m_storage;
    QList<MojDBoxCall> m_boxes;

private Q_SLOTS:
    void init()
    {
        m_storage = std::make_unique<TempStorage>();
        initstorage();
        TSkrzynka mailbox;
        mailbox.name = QStringLiteral("Sekretariat");
        skrzynki = {mailbox};
        savemailboxes();
        smtpcfg = stored();
        savesmtpcfg();
        m_boxes.clear();
        setMojDBoxInterceptor([this](const MojDBoxCall &call, QMessageBox *) {
            m_boxes.append(call);
            return int(mrOk);
        });
    }
    void cleanup()
    {
        setMojDBoxInterceptor(nullptr);
        skrzynki.clear();
        m_storage.reset();
    }

    void showsStoredSettings()
    {
        Tfm_mailcfg d;
        d.show();
        QCOMPARE(d.windowTitle(), QStringLiteral("Tarnvel - konfiguracja skrzynki email"));
        QCOMPARE(d.HostEdit->text(), "smtp.gmina.pl");
        QCOMPARE(d.PortEdit->text(), "587");
        QCOMPARE(d.UsernameEdit->text(), "sekretariat");
        QCOMPARE(d.PasswordEdit->text(), QStringLiteral("Tajne hasło"));
        QCOMPARE(d.PasswordEdit->echoMode(), QLineEdit::Password);
        QCOMPARE(d.AuthComboBox->currentText(), "CramMD5");
        QCOMPARE(d.SmtpSslModeCombobox->currentText(), "Explicit (STARTTLS)");
        QCOMPARE(d.FromEdit->text(), "sekretariat@gmina.pl");
        QCOMPARE(d.FromDscEdit->text(), QStringLiteral("Urząd Gminy Żółkiewka"));
        QCOMPARE(d.SubjectEdit->text(), "Pismo: <temat>");
        // Four lines and the empty one after the last break, as the template holds them.
        QCOMPARE(d.BodyHeaderMemo->document()->blockCount(), 5);
        QCOMPARE(d.BodyHeaderMemo->toPlainText(),
                 QStringLiteral("Przekazana wiadomość\nOd: <nadawca>\n\nKoniec\n"));
    }

    // Saving writes every field as typed (blanks around the host kept, the memo's lines
    // joined by CR LF) into the file, and closes the dialog.
    void savesThroughTheConfigFile()
    {
        Tfm_mailcfg d;
        d.show();
        d.HostEdit->setText(QStringLiteral("  poczta.urzad.pl "));
        d.PortEdit->setText(QStringLiteral("65535"));
        d.FromDscEdit->clear();
        d.AuthComboBox->setCurrentIndex(0);
        d.SmtpSslModeCombobox->setCurrentIndex(1);
        d.BodyHeaderMemo->setPlainText(QStringLiteral("Pierwsza\nDruga"));
        QTest::mouseClick(d.Button6, Qt::LeftButton);
        QCOMPARE(m_boxes.size(), 0);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(!d.isVisible());

        Tsmtpcfg want = stored();
        want.host = QStringLiteral("  poczta.urzad.pl ");
        want.port = 65535;
        want.fromdsc.clear();
        want.authtype = 0;
        want.ssltype = 1;
        want.bodyheader = QStringLiteral("Pierwsza\r\nDruga");
        compareConfig(reread(), want);
    }

    // After a reset the port stops the save first; once the fields are filled in, the TLS
    // mode the reset left unselected does. Each time the box shows, the focus goes to the
    // field, the dialog stays open and the file keeps what it had.
    void failedCheckSavesNothing()
    {
        Tfm_mailcfg d;
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        QTest::mouseClick(d.Button4, Qt::LeftButton);
        QCOMPARE(d.SubjectEdit->text(), "Tarnvel - <temat>");
        QCOMPARE(d.AuthComboBox->currentText(), "AutoSelect");
        QCOMPARE(d.SmtpSslModeCombobox->currentIndex(), -1);
        QCOMPARE(d.BodyHeaderMemo->toPlainText(),
                 QStringLiteral("Przekazana wiadomość z systemu eDoręczeń\nOd: <nadawca>\nDo: "
                                "<skrzynka>\nTemat: <temat>\nData utworzenia: <data wplyw>\n"
                                "Data doręczenia: <data dor>\n--- poniżej treść wiadomości "
                                "---\n"));

        d.HostEdit->setText(QStringLiteral("smtp.gmina.pl"));
        QTest::mouseClick(d.Button6, Qt::LeftButton);
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes.at(0).msg, QStringLiteral("Błędna wartość pola \"Port\".\r\nNależy "
                                                   "podać numer portu serwera poczty "
                                                   "wychodzącej."));
        QCOMPARE(m_boxes.at(0).caption, QStringLiteral("Błąd"));
        QCOMPARE(m_boxes.at(0).type, mtError);
        QCOMPARE(m_boxes.at(0).buttons, TMsgDlgButtons(mbOK));
        QCOMPARE(QApplication::focusWidget(), d.PortEdit);

        d.PortEdit->setText(QStringLiteral("25"));
        d.FromEdit->setText(QStringLiteral("urzad@gmina.pl"));
        d.UsernameEdit->setText(QStringLiteral("urzad"));
        d.PasswordEdit->setText(QStringLiteral("x"));
        QTest::mouseClick(d.Button6, Qt::LeftButton);
        QCOMPARE(m_boxes.size(), 2);
        QCOMPARE(m_boxes.at(1).msg, QStringLiteral("Nie wybrano typu SSL.\r\nNależy wybrać "
                                                   "odpowiedną metodę z menu."));
        QCOMPARE(QApplication::focusWidget(), d.SmtpSslModeCombobox);
        QVERIFY(d.isVisible());
        compareConfig(reread(), stored());
    }

    void cancelKeepsTheSettings()
    {
        Tfm_mailcfg d;
        d.show();
        d.HostEdit->setText(QStringLiteral("inny.pl"));
        QTest::mouseClick(d.Button5, Qt::LeftButton);
        QCOMPARE(d.result(), int(QDialog::Rejected));
        compareConfig(smtpcfg, stored());
        compareConfig(reread(), stored());
    }

    // The test uses the values as typed, unsaved: without authentication it greets with
    // HELO and quits, even with STARTTLS chosen; with authentication it upgrades the
    // connection and logs in. Either way it ends in the success box.
    void connectionTestSucceeds_data()
    {
        QTest::addColumn<QString>("sinkTls");
        QTest::addColumn<int>("auth");
        QTest::addColumn<int>("tls");
        QTest::addColumn<QList<SmtpRequest>>("requests");
        QTest::addColumn<int>("ehlos");
        using R = SmtpRequest;
        QTest::newRow("no authentication, no TLS")
            << "none" << 0 << 0 << QList<R>{R::Connect, R::Helo, R::Quit} << 0;
        QTest::newRow("no authentication, STARTTLS")
            << "starttls" << 0 << 2 << QList<R>{R::Connect, R::Ehlo, R::StartTls, R::Ehlo, R::Quit}
            << 2;
        QTest::newRow("STARTTLS and PLAIN")
            << "starttls" << 1 << 2
            << QList<R>{R::Connect, R::Ehlo, R::StartTls, R::Ehlo, R::Auth, R::Quit} << 2;
    }
    void connectionTestSucceeds()
    {
        QFETCH(QString, sinkTls);
        QFETCH(int, auth);
        QFETCH(int, tls);
        QFETCH(QList<SmtpRequest>, requests);
        QFETCH(int, ehlos);
        SmtpSink sink;
        SmtpSink::Options options;
        options.tls = sinkTls;
        options.lifetimeSeconds = 60;
        if (auth != 0) {
            options.user = QStringLiteral("urzad");
            options.password = QStringLiteral("Tajne hasło");
        }
        QVERIFY2(sink.start(options), qPrintable(sink.errorString()));

        Tfm_mailcfg d;
        d.SslSmtpClient->setExtraCaCertificates(QSslCertificate::fromPath(sink.caFile()));
        d.show();
        d.HostEdit->setText(QStringLiteral("127.0.0.1"));
        d.PortEdit->setText(QString::number(sink.port()));
        d.UsernameEdit->setText(QStringLiteral("urzad"));
        d.PasswordEdit->setText(QStringLiteral("Tajne hasło"));
        d.AuthComboBox->setCurrentIndex(auth);
        d.SmtpSslModeCombobox->setCurrentIndex(tls);
        QList<SmtpRequest> seen;
        connect(d.SslSmtpClient, &SmtpClient::requestDone, this, [&seen](SmtpRequest r, int error) {
            if (error == 0)
                seen << r;
        });
        QTest::mouseClick(d.BtnTestConnection, Qt::LeftButton);
        QVERIFY(!d.BtnTestConnection->isEnabled());
        QVERIFY(d.teststarted);

        QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, 30000);
        QCOMPARE(m_boxes.at(0).msg, QStringLiteral("Test połączenia przebiegł prawidłowo."));
        QCOMPARE(m_boxes.at(0).caption, QStringLiteral("Sukces!"));
        QCOMPARE(m_boxes.at(0).type, mtInformation);
        QCOMPARE(seen, requests);
        QCOMPARE(d.FEhloCount, ehlos);
        QVERIFY(d.BtnTestConnection->isEnabled());
        QVERIFY(!d.teststarted);
        QVERIFY(sink.messages().isEmpty());
        // A test saves nothing.
        compareConfig(reread(), stored());
    }

    // A server certificate that cannot be verified is put to the user before anything else is
    // said: "Nie" fails the test with no login sent; "Tak" keeps the fingerprint for this host
    // and port, and the test goes on; next time nothing is asked; a different certificate on
    // the same server asks again and says it changed; saving another host forgets the pin.
    void untrustedCertificateIsAsked()
    {
        SmtpSink sink;
        SmtpSink::Options options;
        options.tls = QStringLiteral("starttls");
        options.cert = QStringLiteral("self-signed");
        options.user = QStringLiteral("urzad");
        options.password = QStringLiteral("Tajne hasło");
        options.lifetimeSeconds = 60;
        QVERIFY2(sink.start(options), qPrintable(sink.errorString()));
        int answer = mrNo;
        setMojDBoxInterceptor([&](const MojDBoxCall &call, QMessageBox *) {
            m_boxes.append(call);
            return call.buttons == (mbYes | mbNo) ? answer : int(mrOk);
        });

        Tfm_mailcfg d;
        d.show();
        d.HostEdit->setText(QStringLiteral("127.0.0.1"));
        d.PortEdit->setText(QString::number(sink.port()));
        d.UsernameEdit->setText(QStringLiteral("urzad"));
        d.PasswordEdit->setText(QStringLiteral("Tajne hasło"));
        d.AuthComboBox->setCurrentIndex(1);
        d.SmtpSslModeCombobox->setCurrentIndex(2);
        const QString server = QStringLiteral("127.0.0.1:%1").arg(sink.port());

        QTest::mouseClick(d.BtnTestConnection, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 2, 30000);
        const MojDBoxCall question = m_boxes.at(0);
        QCOMPARE(question.caption, QStringLiteral("Potwierdzenie"));
        QCOMPARE(question.defaultButton, mbNo);
        QVERIFY2(question.msg.contains(server), qPrintable(question.msg));
        QVERIFY(question.msg.contains(QStringLiteral("Podmiot: CN=localhost")));
        QVERIFY(question.msg.contains(QStringLiteral("Wystawca: CN=localhost")));
        QVERIFY(question.msg.contains(QStringLiteral("Ważny od ")));
        QVERIFY(question.msg.contains(sink.opensslFingerprint()));
        QVERIFY(!question.msg.contains(QStringLiteral("zmienił się")));
        QVERIFY(m_boxes.at(1).msg.startsWith(QStringLiteral("Test się nie powiódł\r\n")));
        QCOMPARE(m_boxes.at(1).type, mtError);
        QVERIFY(!sink.commands().contains("AUTH"));
        QVERIFY(smtpcfg.certsha256.isEmpty());

        m_boxes.clear();
        answer = mrYes;
        QTest::mouseClick(d.BtnTestConnection, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 2, 30000);
        QCOMPARE(m_boxes.at(0).buttons, TMsgDlgButtons(mbYes | mbNo));
        QCOMPARE(m_boxes.at(1).msg, QStringLiteral("Test połączenia przebiegł prawidłowo."));
        QVERIFY(sink.commands().contains("AUTH"));
        QCOMPARE(smtpcfg.certsha256, sink.opensslFingerprint());
        QCOMPARE(smtpcfg.certhost, QStringLiteral("127.0.0.1"));
        QCOMPARE(smtpcfg.certport, sink.port());
        // Kept in the file at once, the other settings untouched.
        const Tsmtpcfg file = reread();
        compareConfig(file, stored());
        QCOMPARE(file.certsha256, sink.opensslFingerprint());
        QCOMPARE(file.certport, sink.port());

        m_boxes.clear();
        QTest::mouseClick(d.BtnTestConnection, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, 30000);
        QCOMPARE(m_boxes.at(0).msg, QStringLiteral("Test połączenia przebiegł prawidłowo."));

        const int port = sink.port();
        sink.stop();
        options.port = port;
        QVERIFY2(sink.start(options), qPrintable(sink.errorString()));
        m_boxes.clear();
        answer = mrNo;
        QTest::mouseClick(d.BtnTestConnection, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 2, 30000);
        QVERIFY2(m_boxes.at(0).msg.startsWith(
                     QStringLiteral("UWAGA: certyfikat serwera SMTP %1 zmienił się").arg(server)),
                 qPrintable(m_boxes.at(0).msg));
        QVERIFY(m_boxes.at(0).msg.contains(sink.opensslFingerprint()));
        QVERIFY(!sink.commands().contains("AUTH"));

        // Saved for the server it was trusted for, the pin stays; for another host it goes.
        d.FromEdit->setText(QStringLiteral("sekretariat@gmina.pl"));
        d.Button6Click();
        QCOMPARE(reread().certhost, QStringLiteral("127.0.0.1"));
        Tfm_mailcfg other;
        other.show();
        other.HostEdit->setText(QStringLiteral("localhost"));
        other.Button6Click();
        const Tsmtpcfg moved = reread();
        QCOMPARE(moved.host, QStringLiteral("localhost"));
        QVERIFY(moved.certsha256.isEmpty());
        QVERIFY(moved.certhost.isEmpty());
    }

    void connectionTestFailsOnAClosedPort()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();

        Tfm_mailcfg d;
        d.show();
        d.HostEdit->setText(QStringLiteral("127.0.0.1"));
        d.PortEdit->setText(QString::number(port));
        d.AuthComboBox->setCurrentIndex(0);
        d.SmtpSslModeCombobox->setCurrentIndex(0);
        QTest::mouseClick(d.BtnTestConnection, Qt::LeftButton);

        QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, 30000);
        const QString prefix = QStringLiteral("Test się nie powiódł\r\n");
        QCOMPARE(m_boxes.at(0).msg, prefix + d.SslSmtpClient->lastErrorText());
        QVERIFY2(
            m_boxes.at(0).msg.startsWith(
                prefix +
                QStringLiteral("Nie można połączyć się z serwerem SMTP 127.0.0.1:%1").arg(port)),
            qPrintable(m_boxes.at(0).msg));
        QCOMPARE(m_boxes.at(0).caption, QStringLiteral("Błąd"));
        QCOMPARE(m_boxes.at(0).type, mtError);
        QVERIFY(d.BtnTestConnection->isEnabled());
        QVERIFY(!d.teststarted);
        // No success box follows the failure.
        QTest::qWait(200);
        QCOMPARE(m_boxes.size(), 1);
    }
};

QTEST_MAIN(TestMailCfg)
#include "test_mailcfg.moc"
