// The checks before the SMTP settings are saved: each failure names its field and its text,
// and with several faults the one met first in the dialog wins.

#include "forward/SmtpSettingsRules.h"

#include <QTest>

// QTest::addColumn and QFETCH can carry only types registered with the meta-type system, so both
// the field enum and the whole form are declared here for use as table columns.
Q_DECLARE_METATYPE(SmtpSettingsField)
Q_DECLARE_METATYPE(SmtpSettingsForm)

namespace {

// Builds a form that passes every check; each data row starts from a fresh copy and breaks one or
// two fields, so any failure can only come from what that row changed.
SmtpSettingsForm valid()
{
    SmtpSettingsForm f;
    f.host = QStringLiteral("smtp.gmina.pl");
    f.port = QStringLiteral("587");
    f.from = QStringLiteral("sekretariat@gmina.pl");
    f.subject = QStringLiteral("Tarnvel - <temat>");
    f.username = QStringLiteral("sekretariat");
    f.password = QStringLiteral("tajne");
    f.authType = 6;
    f.tlsType = 2;
    return f;
}

} // namespace

class TestSmtpSettingsRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void checks_data()
    {
        QTest::addColumn<SmtpSettingsForm>("form");
        QTest::addColumn<SmtpSettingsField>("field");
        QTest::addColumn<QString>("text");
        using F = SmtpSettingsField;
        const QString host = QString::fromUtf8("Pole \"SMTP Host\" nie może być puste.\r\n"
                                               "Należy podać adres serwera poczty wychodzącej.");
        const QString port = QString::fromUtf8("Błędna wartość pola \"Port\".\r\n"
                                               "Należy podać numer portu serwera poczty "
                                               "wychodzącej.");
        const QString from = QString::fromUtf8("Nieprawidłowy adres email pola \"Nadawca\".\r\n"
                                               "Należy podać prawidłowy adres nadawcy "
                                               "wiadomości.");
        const QString subject = QString::fromUtf8(
            "Pole \"Temat\" nie może być puste.\r\nNależy podać wzorzec tematu wiadomości.");
        const QString login = QString::fromUtf8(
            "Pole \"Login\" nie może być puste.\r\nNależy podać nazwę użytkownika/login.");
        const QString pass = QString::fromUtf8(
            "Pole \"Hasło\" nie może być puste.\r\nNależy podać nazwę użytkownika/login.");
        const QString auth = QString::fromUtf8(
            "Nie wybrano sposobu autentykacji.\r\nNależy wybrać odpowiedną metodę z menu.");
        const QString tls =
            QString::fromUtf8("Nie wybrano typu SSL.\r\nNależy wybrać odpowiedną metodę z menu.");

        // Takes the form by value, so each row stores its own copy in the test table.
        auto row = [](const char *name, SmtpSettingsForm f, F field, const QString &text) {
            QTest::newRow(name) << f << field << text;
        };
        // Generic lambda: builds a fresh valid() form, lets the given mutator edit it in place,
        // and returns the edited copy.
        auto with = [](auto change) {
            SmtpSettingsForm f = valid();
            change(f);
            return f;
        };
        row("all valid", valid(), F::None, QString());
        // Host is trimmed before the emptiness test: three spaces fail, while the next row shows
        // that blanks around a real name are accepted.
        row("host of blanks", with([](auto &f) { f.host = "   "; }), F::Host, host);
        row("host with blanks around passes", with([](auto &f) { f.host = " smtp.pl "; }), F::None,
            QString());
        // A port must be a number from 1 to 65535; both ends are probed, with 0 and 65536 failing
        // and 65535 passing.
        row("port 0", with([](auto &f) { f.port = "0"; }), F::Port, port);
        row("port 65535", with([](auto &f) { f.port = "65535"; }), F::None, QString());
        row("port 65536", with([](auto &f) { f.port = "65536"; }), F::Port, port);
        row("port empty", with([](auto &f) { f.port = ""; }), F::Port, port);
        row("port not a number", with([](auto &f) { f.port = "25a"; }), F::Port, port);
        // 4294967321 is 2^32 + 25, so a parse that wrapped to 32 bits would yield the valid port
        // 25; the row requires it to be rejected instead.
        row("port beyond an int", with([](auto &f) { f.port = "4294967321"; }), F::Port, port);
        // Only ASCII letters are accepted in the address, so one Polish letter in the local part
        // fails even though the rest is well formed.
        row("sender with a Polish letter",
            with([](auto &f) { f.from = QString::fromUtf8("urząd@gmina.pl"); }), F::From, from);
        row("sender with a one-letter domain", with([](auto &f) { f.from = "a@gmina.p"; }), F::From,
            from);
        // Unlike the host, the sender is not trimmed: a leading blank or a trailing line break
        // makes the address invalid, so the pattern must match the whole string.
        row("sender with blanks is not trimmed", with([](auto &f) { f.from = " a@gmina.pl"; }),
            F::From, from);
        row("sender with a line break after it", with([](auto &f) { f.from = "a@gmina.pl\n"; }),
            F::From, from);
        row("sender of ASCII letters and digits", with([](auto &f) { f.from = "b.2+x@a-1.info"; }),
            F::None, QString());
        // A tab counts as blank, just like a space.
        row("subject of blanks", with([](auto &f) { f.subject = " \t"; }), F::Subject, subject);
        row("login empty", with([](auto &f) { f.username = " "; }), F::Username, login);
        // The login is checked even when authType is 0, so an empty username fails whatever
        // authentication is chosen.
        row("login required without authentication", with([](auto &f) {
                f.username.clear();
                f.authType = 0;
            }),
            F::Username, login);
        row("password of blanks", with([](auto &f) { f.password = "  "; }), F::Password, pass);
        // -1 stands for no entry selected in a list; authType and tlsType are checked only after
        // all the text fields.
        row("no authentication selected", with([](auto &f) { f.authType = -1; }), F::Auth, auth);
        row("no TLS mode selected", with([](auto &f) { f.tlsType = -1; }), F::Tls, tls);
        // Several faults: the first in the dialog's order is the one reported.
        row("host before port", with([](auto &f) {
                f.host.clear();
                f.port = "0";
            }),
            F::Host, host);
        row("port before sender", with([](auto &f) {
                f.port = "0";
                f.from.clear();
            }),
            F::Port, port);
        row("sender before subject", with([](auto &f) {
                f.from.clear();
                f.subject.clear();
            }),
            F::From, from);
        row("subject before login", with([](auto &f) {
                f.subject.clear();
                f.username.clear();
            }),
            F::Subject, subject);
        row("login before password", with([](auto &f) {
                f.username.clear();
                f.password.clear();
            }),
            F::Username, login);
        row("password before lists", with([](auto &f) {
                f.password.clear();
                f.authType = -1;
            }),
            F::Password, pass);
        row("authentication before TLS", with([](auto &f) {
                f.authType = -1;
                f.tlsType = -1;
            }),
            F::Auth, auth);
    }
    // Compares both the reported field and the exact message, so an all-valid form must give None
    // with an empty text, and a fault must give its message down to the line break.
    void checks()
    {
        QFETCH(SmtpSettingsForm, form);
        QFETCH(SmtpSettingsField, field);
        QFETCH(QString, text);
        const SmtpSettingsCheck got = checkSmtpSettings(form);
        QCOMPARE(got.field, field);
        QCOMPARE(got.text, text);
    }
};

QTEST_GUILESS_MAIN(TestSmtpSettingsRules)
#include "test_smtp_settings_rules.moc"
