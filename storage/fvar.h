#pragma once
// Process-wide state of the program: mailboxes, SMTP settings, window layout, database paths
// and key.

#include <QString>
#include <QStringList>
#include <QVector>

struct TSkrzynka
{
    QString name;
    QString address;
    QString sysname;
    QString keyprv;
    QString keypub;
    QString csr;
    QString token; // memory only
    QString def_toemail;
    QString def_ccemail;
    qint32 token_exp = 0; // memory only
    bool enabled = false; // declared with the record; nothing sets or reads it
};

struct Tsmtpcfg
{
    QString host;
    int port = 0;
    QString from;
    QString fromdsc;
    QString subject;
    QString bodyheader;
    QString username;
    QString pass;
    int authtype = 0;
    int ssltype = 0;
    // The one server certificate the user chose to trust although it could not be verified:
    // its SHA-256 fingerprint, for this host and port only.
    QString certhost;
    int certport = 0;
    QString certsha256;
};

struct Twinstate
{
    int wnd_width = 0;
    int wnd_height = 0;
    int wnd_state = 0;
    int spl1_pos = 0;
    int spl2_pos = 0;
};

class Tf1;
class StorageError;

extern Tf1 *f1;
extern QVector<TSkrzynka> skrzynki;
extern QString configfile;
extern QString maindbfile;
extern Tsmtpcfg smtpcfg;
extern Twinstate winstate;
extern QString appversion;
extern QString dbkey;

// Storage folder and database key.
// Text of the SecretStoreUnavailable error: start-up ends with it and offers no reset.
extern const char *const kSecretStoreUnavailable;
QString storagefolder();
// The folder used when LOCALAPPDATA is not set; its key keeps the entry "Tarnvel/DbKey".
QString defaultstoragefolder();
// storagefolder() with links resolved; names the folder's key entry and its running instance.
QString canonicalstoragefolder();
// The secret-store entry of the storage folder's key: "Tarnvel/DbKey" for the default folder,
// "Tarnvel/DbKey-" + the first 16 hex digits of the SHA-256 of the canonical path otherwise.
QString dbkeytarget();
QString sharedkeytarget();

// One writer per storage folder: a lock file in the folder held for the process's life (a
// lock left by a process that is gone is taken over). Creates the folder for the owner alone.
enum class StorageLock { Taken, HeldElsewhere, Failed };
StorageLock lockstorage(QString *error = nullptr);
// lockstorage(), raising StorageError unless the lock is ours.
void requirestoragelock();
void unlockstorage();
// What a second start on a folder in use says when the running instance cannot be reached.
QString alreadyrunningtext();
// Folder and files of the storage are for the owner alone (0700, 0600). makeprivatefile
// creates an empty file when it is missing.
bool makeprivatefolder(const QString &folder);
void makeprivatefile(const QString &path);

// Takes the folder's lock, then the key, then the files: two first starts cannot both make them.
void initstorage();
bool ensuredbkey();
// The secret store by target name. A store that is locked or unreachable raises
// SecretStoreUnavailable instead of answering "not found".
bool readcredential(const QString &target, QString *user, QString *secret);
bool writecredential(const QString &target, const QString &user, const QString &secret);
QString getdbkey();
QString randomhexkey(int n);
bool deletedbkey();
bool resetstorage();
// The question names the error that led to it, when one is given.
bool askresetstorage(const QString &error = QString());

// Start-up of the storage: initstorage, then the data database on f1 (created when missing).
// A file that cannot be decrypted or is not a database leads to one question: the full reset
// when config.bin is affected, recreating tarnvel.db alone when only it is. Any other failure
// (busy, full, read-only, the secret store) is raised unchanged and nothing is deleted.
void startstorage();
// Whether a storage error means a damaged file (cannot be decrypted, not a database).
bool isdamagedfile(const StorageError &error);
// Asks whether tarnvel.db may be made anew, naming the error; the files are not touched.
bool askrecreatedatadb(const QString &error);
// Deletes tarnvel.db (closing f1's connection first); config.bin and the key stay.
void recreatedatadb();

// Configuration database.
void loadconfig();
void savemailboxes();
void savesmtpcfg();
// Writes only the trusted certificate of smtpcfg (certhost, certport, certsha256).
void savesmtpcertpin();
void loadwinstate();
void savewinstate(int width, int height, int state, int upperPaneHeight, int folderPaneWidth);

// Text helpers.
QString extractemail(const QString &text);
bool isvalidemail(const QString &text);
bool isvalidemaillist(const QString &text);
QString quotedisplayname(const QString &text);
QString base64url(const QString &base64);
QString safefilename(const QString &text, QChar c);
QString randomletters(int n);
void deletedirtree(const QString &folder);
QString getappversion();
void deletemailbox(QVector<TSkrzynka> &mailboxes, int index);
// The address and name of mailbox mbox_idx of skrzynki; empty for an index outside the list.
QString mailboxaddress(int mbox_idx);
QString mailboxname(int mbox_idx);
QString trimctl(const QString &text); // trims every char <= 32 from both ends

// Base64 columns: one line of standard base64 of the UTF-8 text; decoding skips stray characters.
QString tobase64line(const QString &text);
QString frombase64lenient(const QString &value);
