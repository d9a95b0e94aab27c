#pragma once
// The settings kept in config.bin, one table per record: each key with its type, its stored
// form and its default. Loading, saving and a new file's rows all walk these tables, so a key
// is named in one place only.

#include "fvar.h"

#include <QVariant>
#include <QVector>
#include <optional>

enum class SettingType {
    Text,   // stored as is
    Base64, // stored as one line of base64 of the UTF-8 text; read leniently
    Number, // stored as decimal digits; anything else is a damaged file
    CertPin // Tsmtpcfg's trusted certificate: "<fingerprint> <port> <host>", a row only while set
};

template <typename Record> struct Setting
{
    const char *key;
    SettingType type;
    QString Record::*text = nullptr; // Text, Base64
    int Record::*number = nullptr;   // Number
    // As held in memory; a new file holds it in its stored form. Without one the key gets no
    // row in a new file.
    std::optional<QString> defaultValue = std::nullopt;
};

// The config_type of each record's rows; all but the mailboxes' have config_idx 0.
extern const char *const kMailboxGroup;
extern const char *const kSmtpGroup;
extern const char *const kWinstateGroup;

// In the order the rows are written.
const QVector<Setting<TSkrzynka>> &mailboxSettings();
const QVector<Setting<Tsmtpcfg>> &smtpSettings();
const QVector<Setting<Twinstate>> &winstateSettings();

// The entry for a stored key, or nullptr for a key the program does not know.
const Setting<TSkrzynka> *findSetting(const QVector<Setting<TSkrzynka>> &table, const QString &key);
const Setting<Tsmtpcfg> *findSetting(const QVector<Setting<Tsmtpcfg>> &table, const QString &key);
const Setting<Twinstate> *findSetting(const QVector<Setting<Twinstate>> &table, const QString &key);

// The value a row holds for the record's field (a number stays a number). The pin gives an
// empty text while nothing is trusted.
QVariant storedValue(const Setting<TSkrzynka> &setting, const TSkrzynka &record);
QVariant storedValue(const Setting<Tsmtpcfg> &setting, const Tsmtpcfg &record);
QVariant storedValue(const Setting<Twinstate> &setting, const Twinstate &record);

// Sets the record's field from a stored row; StorageError for a number that is not one. A pin
// that does not read as one trusts nothing.
void readStored(const Setting<TSkrzynka> &setting, TSkrzynka &record, const QVariant &value);
void readStored(const Setting<Tsmtpcfg> &setting, Tsmtpcfg &record, const QVariant &value);
void readStored(const Setting<Twinstate> &setting, Twinstate &record, const QVariant &value);

// The stored form of a setting's default, for the rows of a new file.
QString storedDefault(const Setting<Tsmtpcfg> &setting);
QString storedDefault(const Setting<Twinstate> &setting);
