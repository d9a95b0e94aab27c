// The mailbox editor driven as the user drives it: fields, buttons, boxes and focus, with
// the real configuration database behind it.

#include "../support/TempStorage.h"
#include "mailboxes/KeyMaterial.h"
#include "mailboxes/keysmanager.h"
#include "storage/fvar.h"
#include "uikit/FileDialogs.h"
#include "uikit/MojDBox.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

const char *const kAddress = "AE:PL-12345-67890-ABCDE-25";

KeyMaterial &keys()
{
    static KeyMaterial k = generatekeys({"PL", "a", "b", "c", "", "", "*.d.pl"});
    return k;
}

QString labelOf(const QWidget *dlg, const QWidget *field)
{
    for (const QLabel *l : dlg->findChildren<QLabel *>())
        if (l->buddy() == field)
            return l->text();
    return {};
}

} // namespace

class TestMailboxEditor : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempStorage> m_storage;
    QVector<MojDBoxCall> m_boxes;

    void fillValid(TForm1 &d)
    {
        d.Edit10->setText("Biuro");
        d.Edit1->setText(kAddress);
        d.Edit2->setText("tarnvel");
        d.Memo1->setPlainText(keys().privatePem);
        d.Memo2->setPlainText(keys().publicPem);
        d.Memo3->setPlainText(keys().csrPem);
    }

private Q_SLOTS:
    void init()
    {
        m_storage = std::make_unique<TempStorage>();
        initstorage();
        skrzynki.clear();
        m_boxes.clear();
        setMojDBoxInterceptor([this](const MojDBoxCall &call, QMessageBox *) {
            m_boxes.append(call);
            return int(mrOk);
        });
    }
    void cleanup()
    {
        setMojDBoxInterceptor(nullptr);
        clearNextFileName();
        skrzynki.clear();
        m_storage.reset();
    }

    void layoutAndDefaults()
    {
        TForm1 d;
        d.show();
        QCOMPARE(d.windowTitle(),
                 QString::fromUtf8("Tarnvel - dane dostępowe skrzynki e-doręczeń"));
        const QPair<QWidget *, const char *> labels[] = {
            {d.Edit10, "Nazwa skrzynki:"},
            {d.Edit1, "Adres do e-Doręczeń:"},
            {d.Edit2, "Nazwa systemu:"},
            {d.Edit3, "Kraj:"},
            {d.Edit4, "Województwo:"},
            {d.Edit5, "Miejscowość:"},
            {d.Edit6, "Nazwa firmy/organizacja:"},
            {d.Edit7, "Dział/departament:"},
            {d.Edit8, "e-mail:"},
            {d.Edit9, "Domena:"},
            {d.Memo1, "Klucz prywatny:"},
            {d.Memo2, "Klucz publiczny:"},
            {d.Memo3, "Certificate Signing Request (CSR):"},
            {d.Edit11, "Do:"},
            {d.Edit12, "Kopia dla:"}};
        for (const auto &[field, text] : labels)
            QCOMPARE(labelOf(&d, field), QString::fromUtf8(text));
        QCOMPARE(d.GroupBox2->title(), QString(" Klucze kryptograficzne "));
        QCOMPARE(d.GroupBox3->title(), QString::fromUtf8("Domyślne adresy email odbiorców "));
        QVERIFY(d.GroupBox2->isAncestorOf(d.Edit9) && d.GroupBox2->isAncestorOf(d.BitBtn5) &&
                d.GroupBox2->isAncestorOf(d.Memo3) && d.GroupBox2->isAncestorOf(d.BitBtn4) &&
                d.GroupBox3->isAncestorOf(d.Edit12) && d.GroupBox1->isAncestorOf(d.Edit2));
        QCOMPARE(d.Edit2->text(), QString("tarnvel"));
        QCOMPARE(d.Edit3->text(), QString("PL"));
        QVERIFY(d.Edit9->text().startsWith("*."));
        QCOMPARE(d.Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(d.minimumSize(), d.maximumSize()); // fixed size

        // Typed letters in the country field are upper-cased, at most two.
        d.Edit3->clear();
        QTest::keyClicks(d.Edit3, "plx");
        QCOMPARE(d.Edit3->text(), QString("PL"));
    }

    void generationChecks_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<int>("emptied"); // 4..6, 9: the Edit number left blank
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("focus");
        QTest::newRow("letter and digit")
            << "P1" << 0
            << "Pole \"Kraj\" musi składać się z dwóch liter - kod kraju w formacie ISO-3166" << 3;
        QTest::newRow("one letter")
            << "P" << 0
            << "Pole \"Kraj\" musi składać się z dwóch liter - kod kraju w formacie ISO-3166" << 3;
        QTest::newRow("province") << "PL" << 4 << "Pole \"Województwo\" nie może być puste." << 4;
        QTest::newRow("locality") << "PL" << 5 << "Pole \"Miejscowość\" nie może być puste." << 5;
        QTest::newRow("organisation")
            << "PL" << 6 << "Pole \"Firma/Organizacja\" nie może być puste." << 6;
        QTest::newRow("domain") << "PL" << 9 << "Pole \"Domena\" nie może być puste." << 9;
    }
    void generationChecks()
    {
        QFETCH(QString, country);
        QFETCH(int, emptied);
        QFETCH(QString, message);
        QFETCH(int, focus);
        TForm1 d;
        d.show();
        d.Memo1->setPlainText("old");
        d.Edit3->setText(country);
        QLineEdit *edits[] = {nullptr, nullptr, nullptr, d.Edit3, d.Edit4,
                              d.Edit5, d.Edit6, d.Edit7, d.Edit8, d.Edit9};
        for (int i : {4, 5, 6})
            edits[i]->setText(QString::fromUtf8("wartość"));
        if (emptied)
            edits[emptied]->setText("   ");
        QTest::mouseClick(d.BitBtn5, Qt::LeftButton);
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].msg, message);
        QCOMPARE(m_boxes[0].caption, QString::fromUtf8("Błąd"));
        QCOMPARE(m_boxes[0].type, mtError);
        QCOMPARE(m_boxes[0].buttons, TMsgDlgButtons(mbOK));
        QCOMPARE(m_boxes[0].defaultButton, mbOK);
        QCOMPARE(d.focusWidget(), edits[focus]);
        QCOMPARE(d.Memo1->toPlainText(), QString("old"));
    }

    void generateAndExport()
    {
        TForm1 d;
        d.show();
        d.Memo1->setPlainText("old key");
        d.Edit4->setText("mazowieckie");
        d.Edit5->setText("Warszawa");
        d.Edit6->setText("Firma");
        QTest::mouseClick(d.BitBtn5, Qt::LeftButton);
        QVERIFY(m_boxes.isEmpty());
        QVERIFY(d.Memo1->toPlainText().startsWith("-----BEGIN ENCRYPTED PRIVATE KEY-----"));
        QVERIFY(d.Memo2->toPlainText().startsWith("-----BEGIN PUBLIC KEY-----"));
        QVERIFY(d.Memo3->toPlainText().startsWith("-----BEGIN CERTIFICATE REQUEST-----"));
        QVERIFY(isreadableprivatekey(d.Memo1->toPlainText()));

        // The file: the memo's lines with CR LF, one after the last line too; an existing
        // file is replaced.
        const QString path = m_storage->root() + "/req.csr";
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(5000, 'x'));
        }
        setNextFileName(path);
        QTest::mouseClick(d.BitBtn4, Qt::LeftButton);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray expected = d.Memo3->toPlainText().toUtf8();
        QVERIFY(expected.endsWith('\n'));
        expected.replace("\n", "\r\n");
        QCOMPARE(f.readAll(), expected);
        f.close();

        d.Memo3->setPlainText("line one\nline two");
        setNextFileName(path);
        QTest::mouseClick(d.BitBtn4, Qt::LeftButton);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("line one\r\nline two\r\n"));
        f.close();

        d.Memo3->clear();
        setNextFileName(path);
        QTest::mouseClick(d.BitBtn4, Qt::LeftButton);
        QCOMPARE(QFileInfo(path).size(), 0);

        // Cancelling writes nothing.
        d.Memo3->setPlainText("new");
        setNextFileName(QString());
        QTest::mouseClick(d.BitBtn4, Qt::LeftButton);
        QCOMPARE(QFileInfo(path).size(), 0);
    }

    void saveChecksAndFocus_data()
    {
        QTest::addColumn<int>("what");
        QTest::addColumn<QString>("start");
        QTest::newRow("name") << 0 << "Pole \"Nazwa skrzynki\"";
        QTest::newRow("address") << 1 << "Błedny adres e-doręczeń.";
        QTest::newRow("sysname") << 2 << "Pole \"Nazwa systemu\"";
        QTest::newRow("no keys") << 3 << "Brak certyfikatów.";
        QTest::newRow("to") << 4 << "Niepoprawna składnia adresu email w polu \"Do:\".";
        QTest::newRow("cc") << 5 << "Niepoprawna składnia adresu email w polu \"Kopa dla\".";
        QTest::newRow("unreadable key") << 6 << "Klucz prywatny";
    }
    void saveChecksAndFocus()
    {
        QFETCH(int, what);
        QFETCH(QString, start);
        TForm1 d;
        d.show();
        fillValid(d);
        QWidget *focus[] = {d.Edit10, d.Edit1, d.Edit2, d.Edit2, d.Edit11, d.Edit12, d.Memo1};
        switch (what) {
        case 0:
            d.Edit10->setText(" ");
            break;
        case 1:
            d.Edit1->setText("AE:PL-12345-67890-ABCDE-24");
            break;
        case 2:
            d.Edit2->setText("  ");
            break;
        case 3:
            d.Memo2->setPlainText(" \n ");
            break;
        case 4:
            d.Edit11->setText("zly adres");
            break;
        case 5:
            d.Edit12->setText("a@@b");
            break;
        case 6:
            d.Memo1->setPlainText("-----BEGIN PRIVATE KEY-----\nxx\n-----END PRIVATE KEY-----");
            break;
        }
        QTest::mouseClick(d.BitBtn3, Qt::LeftButton);
        QCOMPARE(m_boxes.size(), 1);
        QVERIFY2(m_boxes[0].msg.startsWith(start), qPrintable(m_boxes[0].msg));
        QCOMPARE(m_boxes[0].caption, QString::fromUtf8("Błąd"));
        QCOMPARE(m_boxes[0].type, mtError);
        QCOMPARE(d.focusWidget(), focus[what]);
        QVERIFY(d.isVisible());
        QVERIFY(skrzynki.isEmpty());
        loadconfig();
        QVERIFY(skrzynki.isEmpty()); // nothing stored
    }

    void saveAppendsAndReplaces()
    {
        {
            TForm1 d;
            d.indexno = -1;
            d.show();
            fillValid(d);
            d.Edit1->setText(QString(" ") + kAddress + " ");
            QTest::mouseClick(d.BitBtn3, Qt::LeftButton); // empty Do and Kopia dla pass
            QVERIFY(m_boxes.isEmpty());
            QCOMPARE(d.result(), int(QDialog::Accepted));
        }
        {
            TForm1 d;
            d.indexno = -1;
            d.show();
            fillValid(d);
            d.Edit10->setText("Druga");
            d.Edit11->setText("a@example.pl, b@example.pl");
            d.Edit12->setText("c@example.pl");
            QTest::mouseClick(d.BitBtn3, Qt::LeftButton);
            QVERIFY(m_boxes.isEmpty());
        }
        loadconfig();
        QCOMPARE(skrzynki.size(), 2);
        QCOMPARE(skrzynki[0].address, QString(" ") + kAddress + " "); // stored as typed
        QCOMPARE(skrzynki[1].name, QString("Druga"));
        QCOMPARE(skrzynki[1].def_toemail, QString("a@example.pl, b@example.pl"));
        QCOMPARE(skrzynki[1].def_ccemail, QString("c@example.pl"));
        QCOMPARE(skrzynki[1].keyprv.trimmed(), keys().privatePem.trimmed());

        // Editing the second opens with its values and, on save, drops its token.
        skrzynki[1].token = "tok";
        skrzynki[1].token_exp = 12345;
        TForm1 d;
        d.indexno = 1;
        d.show();
        QCOMPARE(d.Edit10->text(), QString("Druga"));
        QCOMPARE(d.Edit1->text(), QString(kAddress));
        QCOMPARE(d.Edit11->text(), QString("a@example.pl, b@example.pl"));
        QCOMPARE(d.Edit12->text(), QString("c@example.pl"));
        QCOMPARE(d.Memo3->toPlainText().trimmed(), keys().csrPem.trimmed());
        QCOMPARE(d.Edit3->text(), QString("PL")); // subject fields are not stored
        d.Edit10->setText("Druga zmieniona");
        QTest::mouseClick(d.BitBtn3, Qt::LeftButton);
        QVERIFY(m_boxes.isEmpty());
        QCOMPARE(skrzynki.size(), 2);
        QCOMPARE(skrzynki[1].name, QString("Druga zmieniona"));
        QVERIFY(skrzynki[1].token.isEmpty());
        QCOMPARE(skrzynki[1].token_exp, 0);
        QCOMPARE(skrzynki[0].name, QString("Biuro"));
        loadconfig();
        QCOMPARE(skrzynki[1].name, QString("Druga zmieniona"));
    }

    void clearKeepsNameAndSlot()
    {
        TForm1 d;
        d.indexno = 0;
        d.show();
        fillValid(d);
        for (QLineEdit *e :
             {d.Edit3, d.Edit4, d.Edit5, d.Edit6, d.Edit7, d.Edit8, d.Edit9, d.Edit11, d.Edit12})
            e->setText("x");
        d.Edit2->setText("inny");
        QTest::mouseClick(d.BitBtn2, Qt::LeftButton);
        QCOMPARE(d.Edit10->text(), QString("Biuro"));
        QCOMPARE(d.Edit1->text(), QString());
        QCOMPARE(d.Edit2->text(), QString("tarnvel"));
        QCOMPARE(d.Edit3->text(), QString("PL"));
        QCOMPARE(d.Edit9->text(), kDefaultDomain);
        for (QLineEdit *e : {d.Edit4, d.Edit5, d.Edit6, d.Edit7, d.Edit8, d.Edit11, d.Edit12})
            QVERIFY(e->text().isEmpty());
        QVERIFY(d.Memo1->toPlainText().isEmpty() && d.Memo2->toPlainText().isEmpty() &&
                d.Memo3->toPlainText().isEmpty());
        QCOMPARE(d.indexno, 0);
    }

    void cancelWritesNothing()
    {
        TForm1 d;
        d.show();
        fillValid(d);
        QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QVERIFY(!d.isVisible());
        QVERIFY(skrzynki.isEmpty());
        loadconfig();
        QVERIFY(skrzynki.isEmpty());
    }
};

QTEST_MAIN(TestMailboxEditor)
#include "test_mailbox_editor.moc"
