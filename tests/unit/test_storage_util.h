/*
 * Replaces the secret store and the three UI hooks with recorders for one fixture's lifetime, and
 * clears the storage globals at both ends so no test sees another's state. The constructor saves
 * the current hooks before overwriting them, and the destructor unlocks the storage first, then
 * removes the fake store, restores the saved hooks and clears the globals again. Tests read the
 * recorded `messages`, `boxes` and `questions` afterwards, and `yes` decides what every question
 * answers.
 */
#pragma once
// Shared by the storage tests: a throwaway storage folder, the fake secret store installed
// for the test's lifetime, and the boxes the storage would have shown.

#include "storage/SecretStore.h"
#include "storage/UiHooks.h"
#include "storage/fvar.h"
#include "tests/fakes/FakeSecretStore.h"
#include "tests/support/TempStorage.h"

#include <QFile>
#include <QStringList>
#include <memory>

struct ShownBox
{
    QString text;
    QString caption;
};

class StorageFixture
{
public:
    explicit StorageFixture(bool answerYes = false)
    {
        auto fake = std::make_unique<FakeSecretStore>();
        // The raw pointer is taken before the unique_ptr is moved into `setSecretStore`, so tests
        // can still reach the fake after handing it over.
        store = fake.get();
        setSecretStore(std::move(fake));
        // Saved before any hook is replaced, so the destructor can put the previous hooks back.
        m_saved = uiHooks();
        uiHooks().showMessage = [this](const QString &t) { messages << t; };
        uiHooks().systemBox = [this](const QString &t, const QString &c, SysBoxIcon) {
            boxes.append({t, c});
        };
        uiHooks().systemAsk = [this](const QString &t, const QString &c, SysBoxIcon) {
            questions.append({t, c});
            // `yes` is read at call time, not captured, so it may be assigned after construction,
            // as the next lines do.
            return yes;
        };
        yes = answerYes;
        resetGlobals();
    }
    ~StorageFixture()
    {
        unlockstorage(); // while the folder still exists
        setSecretStore(nullptr);
        uiHooks() = m_saved;
        resetGlobals();
    }
    // Called on entry and on exit, so globals left by an earlier test or by this one never leak
    // across fixtures.
    static void resetGlobals()
    {
        dbkey.clear();
        skrzynki.clear();
        smtpcfg = Tsmtpcfg();
        winstate = Twinstate();
        configfile.clear();
        maindbfile.clear();
    }
    static QByteArray fileBytes(const QString &path)
    {
        QFile f(path);
        // A missing or unreadable file gives an empty array, the same as an empty file.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    TempStorage dir;
    FakeSecretStore *store = nullptr;
    QStringList messages;
    QVector<ShownBox> boxes;
    QVector<ShownBox> questions;
    bool yes = false;

private:
    UiHooks m_saved;
};
