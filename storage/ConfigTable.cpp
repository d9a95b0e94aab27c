/*
 * Keeps one static table per record type that maps each config key to a member pointer, a
 * SettingType and an optional default, and converts fields between their in-memory and stored
 * forms. The public overloads only instantiate the anonymous-namespace templates for each record
 * type, so no template code reaches the header. toStored and fromStored dispatch on the entry's
 * type through its member pointers. CertPin has no member pointer: certPinValue packs the three
 * certificate fields into one text and setCertPin unpacks them, for Tsmtpcfg only.
 */
#include "ConfigTable.h"

#include "ConfigSchema.h"
#include "SqlDb.h"

#include <limits>

const char *const kMailboxGroup = "mailbox";
const char *const kSmtpGroup = "smtpcfg";
const char *const kWinstateGroup = "winstate";

namespace {

const char *const kNotANumber = "Wartość '%2' ustawienia %1 w pliku konfiguracji nie jest liczbą.";

int storedInt32(const QString &key, const QVariant &value)
{
    bool ok = false;
    // Read as 64-bit first so that a value outside int, such as "3000000000", is reported as
    // damaged instead of wrapping. The error names the key and the raw text.
    const qint64 n = value.toString().trimmed().toLongLong(&ok);
    if (!ok || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        throw StorageError(QString::fromUtf8(kNotANumber).arg(key, value.toString()));
    return int(n);
}

QString certPinValue(const Tsmtpcfg &s)
{
    if (s.certsha256.isEmpty())
        return QString();
    // An empty fingerprint means nothing is trusted and gives the empty text. Otherwise
    // fingerprint F, port 465 and host " smtp.x.pl" give "F 465 smtp.x.pl".
    return s.certsha256 + QLatin1Char(' ') + QString::number(s.certport) + QLatin1Char(' ') +
           s.certhost.trimmed();
}

void setCertPin(Tsmtpcfg &s, const QString &text)
{
    // Only exactly three fields with a numeric second one are accepted. Any other text, including
    // the empty text certPinValue writes, clears all three fields, so a half-read pin never
    // remains.
    const QStringList parts = text.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool ok = false;
    const int port = parts.value(1).toInt(&ok);
    s.certsha256 = parts.size() == 3 && ok ? parts.at(0) : QString();
    s.certport = s.certsha256.isEmpty() ? 0 : port;
    s.certhost = s.certsha256.isEmpty() ? QString() : parts.at(2);
}

template <typename Record>
const Setting<Record> *find(const QVector<Setting<Record>> &table, const QString &key)
{
    // A linear scan that compares against the key's Latin-1 text; the first entry with that key
    // wins.
    for (const Setting<Record> &s : table)
        if (key == QLatin1String(s.key))
            return &s;
    return nullptr;
}

template <typename Record> QVariant toStored(const Setting<Record> &s, const Record &r)
{
    switch (s.type) {
    case SettingType::Text:
        return r.*s.text;
    case SettingType::Base64:
        return tobase64line(r.*s.text);
    case SettingType::Number:
        return r.*s.number;
    case SettingType::CertPin:
        // if constexpr keeps certPinValue, which takes only Tsmtpcfg, out of the other records'
        // instantiations. For those records a CertPin entry falls through to an empty QVariant.
        if constexpr (std::is_same_v<Record, Tsmtpcfg>)
            return certPinValue(r);
        break;
    }
    return QVariant();
}

template <typename Record>
void fromStored(const Setting<Record> &s, Record &r, const QVariant &value)
{
    switch (s.type) {
    case SettingType::Text:
        r.*s.text = value.toString();
        break;
    case SettingType::Base64:
        r.*s.text = frombase64lenient(value.toString());
        break;
    case SettingType::Number:
        r.*s.number = storedInt32(QLatin1String(s.key), value);
        break;
    case SettingType::CertPin:
        if constexpr (std::is_same_v<Record, Tsmtpcfg>)
            setCertPin(r, value.toString());
        break;
    }
}

template <typename Record> QString defaultOf(const Setting<Record> &s)
{
    // An entry without a default gives the empty text here. Base64 defaults are held decoded in
    // the table and encoded only for the stored row.
    const QString value = s.defaultValue.value_or(QString());
    return s.type == SettingType::Base64 ? tobase64line(value) : value;
}

} // namespace

const QVector<Setting<TSkrzynka>> &mailboxSettings()
{
    using T = SettingType;
    using M = TSkrzynka;
    // A function-local static is built once on the first call and returned by reference, so the
    // pointers findSetting returns stay valid for the whole run.
    static const QVector<Setting<M>> table = {
        {"name", T::Text, &M::name},
        {"address", T::Text, &M::address},
        {"sysname", T::Text, &M::sysname},
        {"deftoemail", T::Text, &M::def_toemail},
        {"defccemail", T::Text, &M::def_ccemail},
        {"keyprv", T::Base64, &M::keyprv},
        {"keypub", T::Base64, &M::keypub},
        {"csr", T::Base64, &M::csr},
    };
    return table;
}

const QVector<Setting<Tsmtpcfg>> &smtpSettings()
{
    using T = SettingType;
    using S = Tsmtpcfg;
    static const QVector<Setting<S>> table = {
        {"host", T::Text, &S::host, nullptr, QString()},
        {"port", T::Number, nullptr, &S::port, QStringLiteral("0")},
        {"authtype", T::Number, nullptr, &S::authtype, QStringLiteral("6")},
        {"ssltype", T::Number, nullptr, &S::ssltype, QStringLiteral("0")},
        {"username", T::Text, &S::username, nullptr, QString()},
        {"pass", T::Text, &S::pass, nullptr, QString()},
        {"from", T::Text, &S::from, nullptr, QString()},
        {"fromdsc", T::Text, &S::fromdsc, nullptr, QString()},
        {"subject", T::Text, &S::subject, nullptr, QStringLiteral("Tarnvel - <temat>")},
        {"bodyheader", T::Base64, &S::bodyheader, nullptr, defaultBodyHeader()},
        // Newer than the rest: files from before have no such row, and a new file gets none.
        {"certpin", T::CertPin},
    };
    return table;
}

const QVector<Setting<Twinstate>> &winstateSettings()
{
    using T = SettingType;
    using W = Twinstate;
    // The table's one-time initialisation copies zero into each entry's optional default, so the
    // local does not need to outlive the first call.
    const QString zero = QStringLiteral("0");
    static const QVector<Setting<W>> table = {
        {"wnd_width", T::Number, nullptr, &W::wnd_width, zero},
        {"wnd_height", T::Number, nullptr, &W::wnd_height, zero},
        {"wnd_state", T::Number, nullptr, &W::wnd_state, zero},
        {"spl1_pos", T::Number, nullptr, &W::spl1_pos, zero},
        {"spl2_pos", T::Number, nullptr, &W::spl2_pos, zero},
    };
    return table;
}

const Setting<TSkrzynka> *findSetting(const QVector<Setting<TSkrzynka>> &table, const QString &key)
{
    return find(table, key);
}
const Setting<Tsmtpcfg> *findSetting(const QVector<Setting<Tsmtpcfg>> &table, const QString &key)
{
    return find(table, key);
}
const Setting<Twinstate> *findSetting(const QVector<Setting<Twinstate>> &table, const QString &key)
{
    return find(table, key);
}

QVariant storedValue(const Setting<TSkrzynka> &setting, const TSkrzynka &record)
{
    return toStored(setting, record);
}
QVariant storedValue(const Setting<Tsmtpcfg> &setting, const Tsmtpcfg &record)
{
    return toStored(setting, record);
}
QVariant storedValue(const Setting<Twinstate> &setting, const Twinstate &record)
{
    return toStored(setting, record);
}

void readStored(const Setting<TSkrzynka> &setting, TSkrzynka &record, const QVariant &value)
{
    fromStored(setting, record, value);
}
void readStored(const Setting<Tsmtpcfg> &setting, Tsmtpcfg &record, const QVariant &value)
{
    fromStored(setting, record, value);
}
void readStored(const Setting<Twinstate> &setting, Twinstate &record, const QVariant &value)
{
    fromStored(setting, record, value);
}

QString storedDefault(const Setting<Tsmtpcfg> &setting)
{
    return defaultOf(setting);
}
QString storedDefault(const Setting<Twinstate> &setting)
{
    return defaultOf(setting);
}
