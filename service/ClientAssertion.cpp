/*
 * Builds and signs the client assertion as compact JWS text. The header and payload builders
 * produce exact bytes from the given time and jti, and readSigningKey turns PEM text into an RSA
 * key. signAssertion joins the Base64url parts and signs them with SHA-256. Every OpenSSL object
 * is held by a unique_ptr with a matching free functor, so each early return or throw releases it.
 * Each failure becomes a ServiceError carrying a user text.
 */
#include "service/ClientAssertion.h"

#include "service/Resources.h"
#include "service/ServiceError.h"

#include <QUuid>
#include <memory>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace {

const char *const KeyUnreadableText = "Nie można odczytać klucza prywatnego skrzynki.";
const char *const SignFailedText = "Nie można podpisać żądania tokenu kluczem skrzynki.";

struct BioFree
{
    void operator()(BIO *b) const { BIO_free(b); }
};
struct PkeyFree
{
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree
{
    void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); }
};

// Clears OpenSSL's error queue before throwing, so errors from this call are not left behind for
// later OpenSSL calls on the thread.
[[noreturn]] void fail(const char *text)
{
    ERR_clear_error();
    throw ServiceError(QString::fromUtf8(text));
}

using PKey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// Null for anything but an RSA private key readable under the empty pass phrase: the
// assertion is signed RS256, so any other kind would fail at the first request.
PKey readSigningKey(const QByteArray &pem)
{
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    if (!bio)
        return nullptr;
    // The editor writes the key encrypted under an empty pass phrase; passing it here also
    // keeps OpenSSL from ever prompting on a terminal.
    PKey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, const_cast<char *>("")));
    // Cleared whether or not reading succeeded, since a failed or partial parse leaves entries in
    // the queue.
    ERR_clear_error();
    if (!key || !EVP_PKEY_is_a(key.get(), "RSA"))
        return nullptr;
    return key;
}

} // namespace

QByteArray assertionHeader()
{
    return QByteArrayLiteral("{\"alg\":\"RS256\",\"typ\":\"JWT\"}");
}

QString assertionIssuer(const QString &address, const QString &sysname)
{
    // Only ASCII a-z changes: address "x" with sysname "ab1ż" gives "x.SYSTEM.AB1ż".
    QString upper = sysname;
    for (QChar &c : upper)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return address + QStringLiteral(".SYSTEM.") + upper;
}

QByteArray assertionPayload(const QString &aud, qint64 n, const QString &iss, const QString &jti)
{
    // With n = 1000, iat and nbf are 1000 and exp is 1600, ten minutes later; sub repeats iss.
    const QString json =
        QStringLiteral("{\"aud\":") + jsonQuote(aud) + QStringLiteral(",\"exp\":") +
        QString::number(n + 600) + QStringLiteral(",\"iat\":") + QString::number(n) +
        QStringLiteral(",\"iss\":") + jsonQuote(iss) + QStringLiteral(",\"jti\":") +
        jsonQuote(jti) + QStringLiteral(",\"nbf\":") + QString::number(n) +
        QStringLiteral(",\"sub\":") + jsonQuote(iss) + QLatin1Char('}');
    return json.toUtf8();
}

QString newJti()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QByteArray base64UrlNoPad(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

bool isSigningKey(const QByteArray &privateKeyPem)
{
    return readSigningKey(privateKeyPem) != nullptr;
}

QByteArray signAssertion(const QByteArray &privateKeyPem, const QByteArray &header,
                         const QByteArray &payload)
{
    const PKey key = readSigningKey(privateKeyPem);
    if (!key)
        fail(KeyUnreadableText);

    // The signed input is the first two parts of the compact form, each Base64url without padding.
    const QByteArray input = base64UrlNoPad(header) + '.' + base64UrlNoPad(payload);
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    size_t len = 0;
    // This first EVP_DigestSign passes a null buffer, so it only stores the largest signature size
    // in len.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), nullptr, &len,
                       reinterpret_cast<const unsigned char *>(input.constData()),
                       size_t(input.size())) != 1)
        fail(SignFailedText);
    QByteArray sig(qsizetype(len), '\0');
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(sig.data()), &len,
                       reinterpret_cast<const unsigned char *>(input.constData()),
                       size_t(input.size())) != 1)
        fail(SignFailedText);
    // The second call sets len to the bytes actually written, which may be fewer than the size
    // reserved.
    sig.truncate(qsizetype(len));
    return input + '.' + base64UrlNoPad(sig);
}
