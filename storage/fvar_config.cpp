// The configuration database: one key-value table copied to and from the fvar records.

#include "fvar.h"

#include "ConfigSchema.h"
#include "ConfigTable.h"
#include "SqlDb.h"
#include "UiHooks.h"

#include <QFile>

namespace {

const char *const kConfigNotFound = "Config not found: ";
const char *const kChangedUnder =
    "Nie zapisano skrzynek: od ich odczytu skrzynki zapisane w pliku konfiguracji zmienił inny "
    "program (na przykład Tarnvel uruchomiony drugi raz z tymi samymi danymi). Zapis usunąłby "
    "tamte zmiany wraz z kluczami prywatnymi.\r\nZamknij program i uruchom go ponownie, aby "
    "wczytać aktualne skrzynki.";
const char *const kSaveRefused =
    "Nie zapisano skrzynek: wcześniejszy odczyt konfiguracji się nie powiódł, a zapis usunąłby "
    "zapisane skrzynki wraz z ich kluczami prywatnymi.\r\nBłąd odczytu: %1";

// Far above any real list; keeps a damaged index from sizing the array.
const qint64 kMaxMailboxes = 10000;

const char *const kMailboxInsert =
    "INSERT INTO \"config\" (config_type, config_idx, config_key, config_value) "
    "VALUES ('mailbox',:newidx,'%1',:newval);";
const char *const kWinstateInsert =
    "INSERT INTO \"config\" (config_type, config_idx, config_key, config_value) "
    "VALUES ('winstate',0,'%1',:newval);";
const char *const kSmtpUpdate =
    "UPDATE config SET config_value = :NewValue WHERE config_type like 'smtpcfg' "
    "AND config_idx = 0 AND config_key like '%1' ";

const char *const kCertPinDelete =
    "DELETE FROM \"config\" WHERE config_type = 'smtpcfg' AND config_key = 'certpin'";
const char *const kCertPinInsert =
    "INSERT INTO \"config\" (config_type, config_idx, config_key, config_value) "
    "VALUES ('smtpcfg',0,'certpin',:newval);";

// False (after telling the user) when config.bin is missing.
bool configExists()
{
    if (!QFile::exists(configfile)) {
        uiHooks().showMessage(QString::fromUtf8(kConfigNotFound) + configfile);
        return false;
    }
    return true;
}

// Opens config.bin for one routine; false when the file is missing.
bool openConfig(SqlDb &db)
{
    if (!configExists())
        return false;
    db.open(configfile, getdbkey());
    return true;
}

// The row exists only while a certificate is trusted.
void writeCertPin(SqlDb &db)
{
    const QString pin =
        storedValue(*findSetting(smtpSettings(), QStringLiteral("certpin")), smtpcfg).toString();
    db.exec(QString::fromLatin1(kCertPinDelete));
    if (!pin.isEmpty())
        db.exec(QString::fromLatin1(kCertPinInsert), {{QStringLiteral("newval"), pin}});
}

} // namespace

QString configTableSql()
{
    return QStringLiteral("CREATE TABLE IF NOT EXISTS config (id INTEGER PRIMARY KEY "
                          "AUTOINCREMENT, config_type TEXT, config_idx INTEGER, config_key "
                          "TEXT, config_value TEXT);");
}

QString defaultBodyHeader()
{
    return QString::fromUtf8("Przekazana wiadomość z systemu eDoręczeń\r\n"
                             "Od: <nadawca>\r\n"
                             "Do: <skrzynka>\r\n"
                             "Temat: <temat>\r\n"
                             "Data utworzenia: <data wplyw>\r\n"
                             "Data doręczenia: <data dor>\r\n"
                             "--- poniżej treść wiadomości ---\r\n");
}

QString configDefaultRowsSql()
{
    // Every default is a fixed literal without quotes (base64 has none), so plain substitution
    // is safe.
    const QString insert = QStringLiteral("INSERT INTO \"config\" (config_type, config_idx, "
                                          "config_key, config_value) VALUES ('%1',0,'%2','%3');");
    QStringList statements;
    for (const Setting<Tsmtpcfg> &s : smtpSettings())
        if (s.defaultValue)
            statements << insert.arg(QLatin1String(kSmtpGroup), QLatin1String(s.key),
                                     storedDefault(s));
    for (const Setting<Twinstate> &s : winstateSettings())
        statements << insert.arg(QLatin1String(kWinstateGroup), QLatin1String(s.key),
                                 storedDefault(s));
    return statements.join(QLatin1String("\r\n"));
}

QString tobase64line(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

QString frombase64lenient(const QString &value)
{
    QByteArray clean(value.size(), Qt::Uninitialized);
    char *out = clean.data();
    for (const QChar qc : value) {
        const char16_t c = qc.unicode();
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '+' || c == '/')
            *out++ = char(c);
    }
    clean.truncate(out - clean.constData());
    return QString::fromUtf8(QByteArray::fromBase64(clean));
}

namespace {

// The mailbox rows of a file as the last load or save left them: a save writes over exactly
// these, never over rows it has not seen.
struct LoadedMailboxes
{
    QString file;
    QStringList rows;
};
LoadedMailboxes g_loaded;

QStringList mailboxRows(SqlDb &db)
{
    QStringList rows;
    for (const SqlRow &row :
         db.query(QStringLiteral("SELECT config_idx, config_key, config_value FROM config "
                                 "WHERE config_type like 'mailbox'")))
        rows << row.at(0).toString() + QChar(0x1f) + row.at(1).toString() + QChar(0x1f) +
                    row.at(2).toString();
    rows.sort();
    return rows;
}

QStringList loadedRows()
{
    return g_loaded.file == configfile ? g_loaded.rows : QStringList();
}

// Set while the last loadconfig failed: skrzynki need not hold what the file holds then, and
// saving it would delete the stored mailboxes with their private keys.
QString g_loadFailure;

// -1 for an index outside 0..kMaxMailboxes or no number at all: such a row comes from damage
// or from elsewhere, and the rest of the file is still good and must not be refused with it.
qint64 mailboxIndex(const QVariant &value)
{
    bool ok = false;
    const qint64 idx = value.toString().trimmed().toLongLong(&ok);
    return ok && idx >= 0 && idx <= kMaxMailboxes ? idx : -1;
}

void readconfig()
{
    SqlDb db;
    if (!openConfig(db))
        return;
    QStringList cols;
    const QStringList seen = mailboxRows(db);
    const auto rows = db.query(
        QStringLiteral("SELECT * FROM config where config_type like 'mailbox'"), {}, &cols);
    const int idxCol = cols.indexOf(QLatin1String("config_idx"));
    const int keyCol = cols.indexOf(QLatin1String("config_key"));
    const int valCol = cols.indexOf(QLatin1String("config_value"));
    QVector<qint64> indexes;
    qint64 n = 0;
    for (const SqlRow &row : rows) {
        indexes.append(mailboxIndex(row.at(idxCol)));
        n = qMax(n, indexes.last() + 1);
    }

    skrzynki.clear();
    g_loaded = {configfile, seen};
    if (n <= 0)
        return;
    skrzynki.resize(int(n));
    for (int r = 0; r < rows.size(); ++r) {
        if (indexes[r] < 0)
            continue;
        if (const auto *setting = findSetting(mailboxSettings(), rows[r].at(keyCol).toString()))
            readStored(*setting, skrzynki[int(indexes[r])], rows[r].at(valCol));
    }

    smtpcfg.certhost.clear();
    smtpcfg.certport = 0;
    smtpcfg.certsha256.clear();
    const auto smtpRows = db.query(
        QStringLiteral("SELECT * FROM config where config_type like 'smtpcfg' and config_idx = 0"),
        {}, &cols);
    const int sKey = cols.indexOf(QLatin1String("config_key"));
    const int sVal = cols.indexOf(QLatin1String("config_value"));
    for (const SqlRow &row : smtpRows)
        if (const auto *setting = findSetting(smtpSettings(), row.at(sKey).toString()))
            readStored(*setting, smtpcfg, row.at(sVal));
}

} // namespace

void loadconfig()
{
    try {
        readconfig();
    } catch (const std::exception &error) {
        const auto *own = dynamic_cast<const TarnvelError *>(&error);
        g_loadFailure = own ? own->message() : QString::fromUtf8(error.what());
        throw;
    }
    g_loadFailure.clear();
}

void savemailboxes()
{
    if (!configExists())
        return;
    if (!g_loadFailure.isEmpty())
        throw StorageError(QString::fromUtf8(kSaveRefused).arg(g_loadFailure));
    SqlDb db;
    db.open(configfile, getdbkey());
    // One transaction: a failure part-way must not lose the keys of the mailboxes not yet
    // written back.
    QStringList written;
    inTransaction(db, [&] {
        // Inside the transaction: nobody can change the rows between this look and the write.
        if (mailboxRows(db) != loadedRows())
            throw StorageError(QString::fromUtf8(kChangedUnder));
        db.exec(QStringLiteral("DELETE from \"config\" where config_type like 'mailbox'"));
        for (int i = 0; i < skrzynki.size(); ++i) {
            for (const Setting<TSkrzynka> &setting : mailboxSettings())
                db.exec(QString::fromLatin1(kMailboxInsert).arg(QLatin1String(setting.key)),
                        {{QStringLiteral("newidx"), i},
                         {QStringLiteral("newval"), storedValue(setting, skrzynki.at(i))}});
        }
        written = mailboxRows(db);
    });
    g_loaded = {configfile, written};
}

void savesmtpcfg()
{
    SqlDb db;
    if (!openConfig(db))
        return;
    inTransaction(db, [&] {
        // A row that is missing stays missing: only the pin's row comes and goes.
        for (const Setting<Tsmtpcfg> &setting : smtpSettings())
            if (setting.type != SettingType::CertPin)
                db.exec(QString::fromLatin1(kSmtpUpdate).arg(QLatin1String(setting.key)),
                        {{QStringLiteral("NewValue"), storedValue(setting, smtpcfg)}});
        writeCertPin(db);
    });
}

void savesmtpcertpin()
{
    SqlDb db;
    if (!openConfig(db))
        return;
    inTransaction(db, [&] { writeCertPin(db); });
}

void loadwinstate()
{
    if (!QFile::exists(configfile))
        return;
    SqlDb db;
    db.open(configfile, getdbkey());
    const auto rows = db.query(QStringLiteral(
        "SELECT config_key, config_value FROM config WHERE config_type = 'winstate' AND "
        "config_idx = 0"));
    for (const SqlRow &row : rows)
        if (const auto *setting = findSetting(winstateSettings(), row.at(0).toString()))
            readStored(*setting, winstate, row.at(1));
}

void savewinstate(int width, int height, int state, int upperPaneHeight, int folderPaneWidth)
{
    SqlDb db;
    if (!openConfig(db))
        return;
    Twinstate stored;
    stored.wnd_width = width;
    stored.wnd_height = height;
    stored.wnd_state = state;
    stored.spl1_pos = upperPaneHeight;
    stored.spl2_pos = folderPaneWidth;
    inTransaction(db, [&] {
        db.exec(QStringLiteral("DELETE FROM \"config\" WHERE config_type = 'winstate'"));
        for (const Setting<Twinstate> &setting : winstateSettings())
            db.exec(QString::fromLatin1(kWinstateInsert).arg(QLatin1String(setting.key)),
                    {{QStringLiteral("newval"), storedValue(setting, stored)}});
    });
}
