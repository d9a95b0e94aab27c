/*
 * Holds the simulator's shared state and the operations on it. loadSeed builds mailboxes from a
 * JSON seed, and registerKey attaches an RSA public key read from a CSR or a PEM key. The token,
 * jti and fault methods serve request handling and lock nothing themselves, while registerKey
 * takes m_mutex on its own. Shutdown uses a separate mutex and condition variable, so sleepers and
 * the lifetime wait wake as soon as requestShutdown runs.
 */
#include "SimState.h"

#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <chrono>

namespace {

// A missing key or a non-string value gives an empty QString, which later checks treat as absent.
QString str(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toString();
}

// Returns a key owned by a shared_ptr that frees it with EVP_PKEY_free, or null with *error set.
// Any PEM text containing "CERTIFICATE REQUEST" is read as a CSR and anything else as a public
// key. Both paths end in the same RSA-only check.
std::shared_ptr<EVP_PKEY> readKey(const QByteArray &pem, QString *error)
{
    BIO *bio = BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size()));
    EVP_PKEY *key = nullptr;
    if (pem.contains("CERTIFICATE REQUEST")) {
        X509_REQ *req = PEM_read_bio_X509_REQ(bio, nullptr, nullptr, nullptr);
        if (!req) {
            *error = "the CSR cannot be read";
        } else {
            // get_pubkey hands out its own reference, so the key outlives req and must be freed on
            // every failure below.
            key = X509_REQ_get_pubkey(req);
            // A CSR whose own signature fails was not made with the key it carries.
            if (key && X509_REQ_verify(req, key) != 1) {
                EVP_PKEY_free(key);
                key = nullptr;
                *error = "the CSR's signature does not verify";
            }
            X509_REQ_free(req);
        }
    } else {
        key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
        if (!key)
            *error = "no CSR or public key in PEM form";
    }
    // The BIO is no longer needed once parsing is done, whichever branch ran.
    BIO_free(bio);
    if (key && EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
        EVP_PKEY_free(key);
        key = nullptr;
        *error = "the key is not an RSA key";
    }
    return key ? std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free) : nullptr;
}

} // namespace

qint64 SimState::now() const
{
    // Seconds since the epoch on the service's clock; with an offset of -30 it runs 30 s behind
    // the machine.
    return QDateTime::currentSecsSinceEpoch() + m_clockOffset;
}

QString SimState::nowIso() const
{
    // Applies the same offset as now(), in UTC with milliseconds, so both clocks agree.
    return QDateTime::currentDateTimeUtc().addSecs(m_clockOffset).toString(Qt::ISODateWithMs);
}

// Appends to m_mailboxes without clearing it or checking for repeated addresses, and takes no
// lock. On failure it returns false, but mailboxes appended before the bad entry stay.
bool SimState::loadSeed(const QString &file, QString *error)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = "cannot read " + file;
        return false;
    }
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
    // A parse failure and a top-level array or scalar both end here.
    if (!doc.isObject()) {
        *error = file + ": " + pe.errorString();
        return false;
    }
    // A seed without "mailboxes" loads nothing and still succeeds.
    for (const QJsonValue &mv : doc.object().value("mailboxes").toArray()) {
        const QJsonObject mo = mv.toObject();
        SimMailbox mb;
        mb.address = str(mo, "address");
        mb.systemName = str(mo, "systemName");
        if (mb.address.isEmpty()) {
            *error = file + ": a mailbox without an address";
            return false;
        }
        for (const QJsonValue &fv : mo.value("folders").toArray()) {
            const QJsonObject fo = fv.toObject();
            mb.folders.append({str(fo, "label"), str(fo, "name"), str(fo, "type")});
        }
        for (const QJsonValue &msgv : mo.value("messages").toArray()) {
            const QJsonObject o = msgv.toObject();
            SimMessage m;
            m.id = str(o, "messageId");
            m.label = str(o, "label");
            m.subject = str(o, "subject");
            m.timestamp = str(o, "timestamp");
            m.receiptDate = str(o, "receiptDate");
            // A missing "from" object leaves both sender fields empty.
            m.fromAddress = o.value("from").toObject().value("eDeliveryAddress").toString();
            m.companyName = o.value("from").toObject().value("companyName").toString();
            m.opened = o.value("opened").toBool();
            // Kept as raw JSON of any type; it is Undefined when the key is absent.
            m.daysToReceive = o.value("daysToReceive");
            m.textBody = str(o, "textBody");
            for (const QJsonValue &av : o.value("attachments").toArray()) {
                const QJsonObject ao = av.toObject();
                SimAttachment a{
                    str(ao, "attachmentId"), str(ao, "filename"), str(ao, "contentType"), {}, -1};
                // Content sources are taken in this order: generatedSize, then contentBase64, then
                // contentText, which is empty when absent.
                if (ao.contains("generatedSize")) {
                    // toInteger gives -1 for 1.5, for strings and for negatives, so all of them
                    // are rejected; 0 is allowed and makes an empty generated file.
                    a.generatedSize = ao.value("generatedSize").toInteger(-1);
                    if (a.generatedSize < 0) {
                        *error = file + ": attachment " + a.id +
                                 ": generatedSize must be a whole number, 0 or more";
                        return false;
                    }
                } else if (ao.contains("contentBase64")) {
                    // With AbortOnBase64DecodingErrors, stray characters fail the load instead of
                    // being skipped.
                    const auto decoded =
                        QByteArray::fromBase64Encoding(str(ao, "contentBase64").toLatin1(),
                                                       QByteArray::AbortOnBase64DecodingErrors);
                    if (!decoded) {
                        *error = file + ": attachment " + a.id + ": contentBase64 does not decode";
                        return false;
                    }
                    a.content = *decoded;
                } else {
                    a.content = str(ao, "contentText").toUtf8();
                }
                m.attachments.append(a);
            }
            mb.messages.append(m);
        }
        m_mailboxes.append(mb);
    }
    return true;
}

bool SimState::setPageSizes(int pageSize, int maxPageSize, QString *error)
{
    // For example, (10, 5) and (0, 0) fail while (1, 1) passes; on failure both stored sizes stay
    // unchanged.
    if (pageSize < 1 || maxPageSize < pageSize) {
        *error = QStringLiteral("page sizes must satisfy 1 <= default (%1) <= maximum (%2)")
                     .arg(pageSize)
                     .arg(maxPageSize);
        return false;
    }
    m_pageSize = pageSize;
    m_maxPageSize = maxPageSize;
    return true;
}

bool SimState::registerKey(const QString &address, const QByteArray &pem, QString *error)
{
    if (address.isEmpty()) {
        *error = "no address";
        return false;
    }
    // The key is parsed before the lock is taken, so OpenSSL work never holds m_mutex.
    auto key = readKey(pem, error);
    if (!key)
        return false;
    std::lock_guard lock(m_mutex);
    SimMailbox *mb = mailbox(address);
    if (!mb) {
        // A key may be registered before (or without) any seeded content: such a mailbox
        // can obtain tokens and sees no folders.
        m_mailboxes.append(SimMailbox{address, {}, {}, {}, {}, false, 0});
        // Any append to m_mailboxes may move its elements, so a SimMailbox pointer must not be
        // kept across one.
        mb = &m_mailboxes.last();
    }
    // Registering again replaces the key and drops any demo trust the mailbox had earned.
    mb->key = key;
    mb->demoTrusted = false;
    return true;
}

SimMailbox *SimState::mailbox(const QString &address)
{
    // Uses an exact, case-sensitive comparison, and the first match wins if an address repeats.
    for (SimMailbox &mb : m_mailboxes)
        if (mb.address == address)
            return &mb;
    return nullptr;
}

bool SimState::useJti(const QString &jti)
{
    // Each id is accepted once; the set only grows here.
    if (m_jtis.contains(jti))
        return false;
    m_jtis.insert(jti);
    return true;
}

QString SimState::issueToken(const QString &address)
{
    QByteArray raw(32, Qt::Uninitialized);
    // Fills 32 random bytes as 8 quint32 words; unpadded base64url turns them into 43 characters.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), raw.size() / 4);
    const QString token = QString::fromLatin1(
        raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    // The expiry uses the offset clock, for example now() + 300 with the default lifetime.
    m_tokens.insert(token, SimToken{address, now() + m_expiresIn});
    return token;
}

const SimToken *SimState::token(const QString &bearer) const
{
    auto it = m_tokens.constFind(bearer);
    // Does not look at expiresAt; the returned pointer points into m_tokens.
    return it == m_tokens.constEnd() ? nullptr : &it.value();
}

std::optional<SimFault> SimState::takeFault(const QString &method, const QString &path)
{
    // Faults are tried in the order added, and the first match is used up. An empty method matches
    // any method. The regex is unanchored unless its pattern anchors it, so "messages" matches any
    // path containing it.
    for (int i = 0; i < m_faults.size(); ++i) {
        SimFault &f = m_faults[i];
        if ((!f.method.isEmpty() && f.method.compare(method, Qt::CaseInsensitive) != 0) ||
            !f.path.match(path).hasMatch())
            continue;
        // Copied before the count drops, because removeAt would destroy what f refers to.
        SimFault taken = f;
        // With times 3 the fault is used three times. A negative value or 0 never counts down, so
        // that fault stays until clearFaults.
        if (f.times > 0 && --f.times == 0)
            m_faults.removeAt(i);
        return taken;
    }
    return std::nullopt;
}

// Gives per mailbox only its address, whether a key is registered, and each message's id, label,
// opened flag and receiptDate, which is null when empty.
QJsonArray SimState::dump() const
{
    QJsonArray out;
    for (const SimMailbox &mb : m_mailboxes) {
        QJsonArray messages;
        for (const SimMessage &m : mb.messages)
            messages.append(
                QJsonObject{{"messageId", m.id},
                            {"label", m.label},
                            {"opened", m.opened},
                            {"receiptDate",
                             m.receiptDate.isEmpty() ? QJsonValue() : QJsonValue(m.receiptDate)}});
        out.append(QJsonObject{
            {"address", mb.address}, {"registered", mb.key != nullptr}, {"messages", messages}});
    }
    return out;
}

void SimState::requestShutdown()
{
    std::lock_guard lock(m_stopMutex);
    // Setting the flag under m_stopMutex before notifying means a waiter cannot check the
    // predicate and then miss the wakeup.
    m_stop = true;
    m_stopCv.notify_all();
}

bool SimState::waitForShutdown(int seconds)
{
    std::unique_lock lock(m_stopMutex);
    // The predicate's value is returned, so it is true if m_stop was set before the timeout.
    return m_stopCv.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_stop; });
}

bool SimState::stopping()
{
    std::lock_guard lock(m_stopMutex);
    return m_stop;
}

void SimState::sleepUnlessStopping(int ms)
{
    std::unique_lock lock(m_stopMutex);
    // Returns early on shutdown without saying so; callers check stopping() afterwards.
    m_stopCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop; });
}
