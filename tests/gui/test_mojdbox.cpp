#include "../support/ModalWait.h"
#include "uikit/FileDialogs.h"
#include "uikit/MojDBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// The captions as shown: the access key's '&' is not.
QStringList buttonTexts(const QMessageBox *box)
{
    QStringList texts;
    for (QAbstractButton *button : box->buttons())
        texts << button->text().remove(QLatin1Char('&'));
    texts.sort();
    return texts;
}

// Acts on the box MojDBox is about to show, remembering its title.
void whenBoxShows(std::function<void(QMessageBox *)> act, QString *seenTitle = nullptr)
{
    onModal<QMessageBox>(QStringLiteral("the message box"), [=](QMessageBox *box) {
        if (seenTitle)
            *seenTitle = box->windowTitle();
        act(box);
        // A letter answers through its button's animated click, a moment later: the box gets
        // that moment before the wait closes what is left open.
        const QPointer<QMessageBox> shown(box);
        (void)QTest::qWaitFor([&shown] { return !shown || !shown->isVisible(); }, 500);
    });
}

} // namespace

class TestMojDBox : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { setMojDBoxInterceptor(nullptr); }
    void captionsAndLook_data();
    void captionsAndLook();
    void keysAndCloseBox_data();
    void keysAndCloseBox();
    void showMessageIsPlainWindow();
    void saveFileFilters();
};

void TestMojDBox::captionsAndLook_data()
{
    QTest::addColumn<unsigned>("buttons");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("only OK") << unsigned(mbOK) << QStringList{"OK"};
    QTest::newRow("Yes No") << unsigned(mbYes | mbNo) << QStringList{"Nie", "Tak"};
    QTest::newRow("every button") << unsigned(mbYes | mbNo | mbOK | mbCancel | mbAbort | mbRetry |
                                              mbIgnore | mbAll | mbHelp | mbClose)
                                  << QStringList{"Anuluj",   "Ignoruj", "Nie",      "OK",
                                                 "Pomoc",    "Ponów",   "Przerwij", "Tak",
                                                 "Wszystko", "Zamknij"};
}

void TestMojDBox::captionsAndLook()
{
    QFETCH(unsigned, buttons);
    QFETCH(QStringList, texts);
    QStringList seen;
    QString title;
    bool onTop = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString shownText;
    setMojDBoxInterceptor([&](const MojDBoxCall &, QMessageBox *box) {
        seen = buttonTexts(box);
        title = box->windowTitle();
        onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        icon = box->icon();
        shownText = box->text();
        return int(mrOk);
    });
    QCOMPARE(MojDBox("Pierwsza linia\r\nDruga", "Potwierdzenie", mtConfirmation, buttons, mbOK),
             int(mrOk));
    QCOMPARE(seen, texts);
    QCOMPARE(title, QStringLiteral("Potwierdzenie"));
    QVERIFY(onTop);
    QCOMPARE(icon, QMessageBox::Question);
    QCOMPARE(shownText, QStringLiteral("Pierwsza linia\nDruga"));
}

void TestMojDBox::keysAndCloseBox_data()
{
    QTest::addColumn<unsigned>("buttons");
    QTest::addColumn<int>("defaultButton");
    // "enter", "escape", "close", "key:" and a letter typed, or a button caption
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("expected");
    const unsigned yesNo = mbYes | mbNo;
    QTest::newRow("Enter, default No") << yesNo << int(mbNo) << "enter" << int(mrNo);
    QTest::newRow("Enter, default Yes") << yesNo << int(mbYes) << "enter" << int(mrYes);
    QTest::newRow("Escape, default Yes") << yesNo << int(mbYes) << "escape" << int(mrNo);
    QTest::newRow("close box, default Yes") << yesNo << int(mbYes) << "close" << int(mrNo);
    QTest::newRow("Escape with only Yes")
        << unsigned(mbYes) << int(mbYes) << "escape" << int(mrCancel);
    QTest::newRow("close box with only Yes")
        << unsigned(mbYes) << int(mbYes) << "close" << int(mrCancel);
    QTest::newRow("Escape, OK and Cancel")
        << unsigned(mbOK | mbCancel) << int(mbOK) << "escape" << int(mrCancel);
    QTest::newRow("Escape with only OK") << unsigned(mbOK) << int(mbOK) << "escape" << int(mrOk);
    QTest::newRow("All pressed") << unsigned(mbAll | mbCancel) << int(mbCancel) << "Wszystko"
                                 << int(mrAll);
    QTest::newRow("Retry pressed")
        << unsigned(mbRetry | mbAbort) << int(mbAbort) << "Ponów" << int(mrRetry);
    // A letter of the caption answers as the button does, also against the default. Each box
    // has Cancel, so that a box closed for want of an answer (mrCancel) tells.
    const unsigned yesNoCancel = mbYes | mbNo | mbCancel;
    QTest::newRow("N, default Yes") << yesNoCancel << int(mbYes) << "key:n" << int(mrNo);
    QTest::newRow("T, default No") << yesNoCancel << int(mbNo) << "key:t" << int(mrYes);
    const unsigned retryAbortHelp = mbRetry | mbAbort | mbHelp | mbCancel;
    QTest::newRow("P of Ponów") << retryAbortHelp << int(mbHelp) << "key:p" << int(mrRetry);
    QTest::newRow("R of Przerwij") << retryAbortHelp << int(mbHelp) << "key:r" << int(mrAbort);
    QTest::newRow("M of Pomoc") << retryAbortHelp << int(mbRetry) << "key:m" << int(mrHelp);
}

void TestMojDBox::keysAndCloseBox()
{
    QFETCH(unsigned, buttons);
    QFETCH(int, defaultButton);
    QFETCH(QString, action);
    QFETCH(int, expected);
    QString title;
    whenBoxShows(
        [action](QMessageBox *box) {
            if (action == "enter")
                QTest::keyClick(box, Qt::Key_Return);
            else if (action == "escape")
                QTest::keyClick(box, Qt::Key_Escape);
            else if (action == "close")
                box->close();
            else if (action.startsWith("key:"))
                QTest::keyClick(box, action.at(4).toLatin1());
            else
                for (QAbstractButton *button : box->buttons())
                    if (button->text().remove(QLatin1Char('&')) == action)
                        button->click();
        },
        &title);
    const int result = MojDBox("Czy na pewno?", "Potwierdzenie", mtConfirmation, buttons,
                               static_cast<TMsgDlgBtn>(defaultButton));
    QCOMPARE(title, QStringLiteral("Potwierdzenie"));
    QCOMPARE(result, expected);
}

void TestMojDBox::showMessageIsPlainWindow()
{
    MojDBoxCall seen;
    QStringList texts;
    setMojDBoxInterceptor([&](const MojDBoxCall &call, QMessageBox *box) {
        seen = call;
        texts = buttonTexts(box);
        return int(mrOk);
    });
    ShowMessage("Config not found: x");
    QCOMPARE(seen.caption, QStringLiteral("Tarnvel"));
    QCOMPARE(seen.msg, QStringLiteral("Config not found: x"));
    QCOMPARE(texts, QStringList{"OK"});
}

void TestMojDBox::saveFileFilters()
{
    QCOMPARE(qtNameFilters("Plik CSR (*.csr)|*.csr|Wszystkie pliki|*.*"),
             (QStringList{"Plik CSR (*.csr)", "Wszystkie pliki (*.*)"}));
    QCOMPARE(qtNameFilters("Obrazy|*.png;*.jpg"), QStringList{"Obrazy (*.png *.jpg)"});

    SaveDialogOptions options;
    options.defaultExt = "csr";
    setNextFileName("/tmp/wniosek");
    QCOMPARE(askSaveFileName(nullptr, options), QStringLiteral("/tmp/wniosek.csr"));
    setNextFileName("/tmp/wniosek.txt");
    QCOMPARE(askSaveFileName(nullptr, options), QStringLiteral("/tmp/wniosek.txt"));
    setNextFileName(QString());
    QCOMPARE(askSaveFileName(nullptr, options), QString());
}

QTEST_MAIN(TestMojDBox)
#include "test_mojdbox.moc"
