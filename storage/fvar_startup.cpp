// Start-up of the storage, and which failures may lead to deleting anything.

#include "fvar.h"

#include "SqlDb.h"
#include "Tf1.h"

#include <sqlcipher/sqlite3.h>

bool isdamagedfile(const StorageError &error)
{
    // Every page carries its own check here, so a page that cannot be decrypted reads as a
    // malformed file when it is not the first: both mean the file itself is damaged. A busy,
    // full or read-only storage, or one that cannot be opened, is intact and must be kept.
    return error.dbCode() == SQLITE_NOTADB || error.dbCode() == SQLITE_CORRUPT;
}

void startstorage()
{
    bool asked = false;
    try {
        initstorage();
    } catch (const StorageError &error) {
        if (!isdamagedfile(error) || !askresetstorage(error.message()))
            throw;
        asked = true;
        initstorage();
    }
    if (!f1)
        f1 = new Tf1;
    try {
        f1->connectmaindb();
    } catch (const StorageError &error) {
        // config.bin opened under this key, so the key and the mailboxes are good: only the
        // data file is at stake.
        if (asked || !isdamagedfile(error) || !askrecreatedatadb(error.message()))
            throw;
        recreatedatadb();
        f1->connectmaindb();
    }
}
