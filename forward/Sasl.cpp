#include "Sasl.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

namespace {

class PlainMechanism : public SaslMechanism
{
public:
    explicit PlainMechanism(const SaslCredentials &c) : m_c(c) {}
    QByteArray name() const override { return "PLAIN"; }
    std::optional<QByteArray> initialResponse() override
    {
        // No authorisation identity: the server derives it from the login.
        return QByteArray(1, '\0') + m_c.username.toUtf8() + QByteArray(1, '\0') +
               m_c.password.toUtf8();
    }
    std::optional<QByteArray> respond(const QByteArray &) override { return std::nullopt; }

private:
    SaslCredentials m_c;
};

class LoginMechanism : public SaslMechanism
{
public:
    explicit LoginMechanism(const SaslCredentials &c) : m_c(c) {}
    QByteArray name() const override { return "LOGIN"; }
    // Servers word the two prompts differently ("Username:", "User Name"), so the answer
    // goes by their order, not by their text.
    std::optional<QByteArray> respond(const QByteArray &) override
    {
        switch (m_step++) {
        case 0:
            return m_c.username.toUtf8();
        case 1:
            return m_c.password.toUtf8();
        default:
            return std::nullopt;
        }
    }

private:
    SaslCredentials m_c;
    int m_step = 0;
};

class CramMechanism : public SaslMechanism
{
public:
    CramMechanism(const SaslCredentials &c, QCryptographicHash::Algorithm algorithm,
                  QByteArray name)
        : m_c(c), m_algorithm(algorithm), m_name(std::move(name))
    {
    }
    QByteArray name() const override { return m_name; }
    std::optional<QByteArray> respond(const QByteArray &challenge) override
    {
        if (m_done || challenge.isEmpty())
            return std::nullopt;
        m_done = true;
        const QByteArray digest =
            QMessageAuthenticationCode::hash(challenge, m_c.password.toUtf8(), m_algorithm);
        return m_c.username.toUtf8() + ' ' + digest.toHex();
    }

private:
    SaslCredentials m_c;
    QCryptographicHash::Algorithm m_algorithm;
    QByteArray m_name;
    bool m_done = false;
};

class XOAuth2Mechanism : public SaslMechanism
{
public:
    explicit XOAuth2Mechanism(const SaslCredentials &c) : m_c(c) {}
    QByteArray name() const override { return "XOAUTH2"; }
    std::optional<QByteArray> initialResponse() override
    {
        return "user=" + m_c.username.toUtf8() + "\x01" + "auth=Bearer " + m_c.password.toUtf8() +
               "\x01\x01";
    }
    // A refused token comes back as a challenge holding the server's JSON error; the client
    // answers with an empty line, and the server then sends its final refusal.
    std::optional<QByteArray> respond(const QByteArray &) override
    {
        if (m_answered)
            return std::nullopt;
        m_answered = true;
        return QByteArray();
    }

private:
    SaslCredentials m_c;
    bool m_answered = false;
};

class OAuthBearerMechanism : public SaslMechanism
{
public:
    explicit OAuthBearerMechanism(const SaslCredentials &c) : m_c(c) {}
    QByteArray name() const override { return "OAUTHBEARER"; }
    std::optional<QByteArray> initialResponse() override
    {
        // The GS2 header names the user as a SASL name: "," and "=" are escaped.
        QByteArray user = m_c.username.toUtf8();
        user.replace("=", "=3D").replace(",", "=2C");
        return "n,a=" + user + ",\x01" + "host=" + m_c.host.toUtf8() + "\x01" +
               "port=" + QByteArray::number(m_c.port) + "\x01" + "auth=Bearer " +
               m_c.password.toUtf8() + "\x01\x01";
    }
    // As with XOAUTH2, a refusal arrives as a JSON challenge; the dummy answer is a single
    // 0x01, after which the server fails the exchange.
    std::optional<QByteArray> respond(const QByteArray &) override
    {
        if (m_answered)
            return std::nullopt;
        m_answered = true;
        return QByteArray("\x01");
    }

private:
    SaslCredentials m_c;
    bool m_answered = false;
};

} // namespace

std::unique_ptr<SaslMechanism> makeSaslMechanism(SmtpAuth method,
                                                 const SaslCredentials &credentials)
{
    switch (method) {
    case SmtpAuth::Plain:
        return std::make_unique<PlainMechanism>(credentials);
    case SmtpAuth::Login:
        return std::make_unique<LoginMechanism>(credentials);
    case SmtpAuth::CramMd5:
        return std::make_unique<CramMechanism>(credentials, QCryptographicHash::Md5, "CRAM-MD5");
    case SmtpAuth::CramSha1:
        return std::make_unique<CramMechanism>(credentials, QCryptographicHash::Sha1, "CRAM-SHA1");
    case SmtpAuth::Ntlm:
        return makeNtlmMechanism(credentials);
    case SmtpAuth::XOAuth2:
        return std::make_unique<XOAuth2Mechanism>(credentials);
    case SmtpAuth::OAuthBearer:
        return std::make_unique<OAuthBearerMechanism>(credentials);
    case SmtpAuth::None:
    case SmtpAuth::AutoSelect:
        break;
    }
    return nullptr;
}

QByteArray saslMechanismName(SmtpAuth method)
{
    switch (method) {
    case SmtpAuth::Plain:
        return "PLAIN";
    case SmtpAuth::Login:
        return "LOGIN";
    case SmtpAuth::CramMd5:
        return "CRAM-MD5";
    case SmtpAuth::CramSha1:
        return "CRAM-SHA1";
    case SmtpAuth::Ntlm:
        return "NTLM";
    case SmtpAuth::XOAuth2:
        return "XOAUTH2";
    case SmtpAuth::OAuthBearer:
        return "OAUTHBEARER";
    case SmtpAuth::None:
    case SmtpAuth::AutoSelect:
        break;
    }
    return QByteArray();
}

SmtpAuth chooseSaslMethod(const QList<QByteArray> &announced)
{
    // Those that never put the password on the wire first; NTLM before PLAIN and LOGIN for
    // the same reason, although its responses are weak by today's measure.
    static const SmtpAuth preference[] = {SmtpAuth::CramSha1, SmtpAuth::CramMd5, SmtpAuth::Ntlm,
                                          SmtpAuth::Plain, SmtpAuth::Login};
    for (SmtpAuth method : preference) {
        const QByteArray name = saslMechanismName(method);
        for (const QByteArray &offered : announced)
            if (offered.compare(name, Qt::CaseInsensitive) == 0)
                return method;
    }
    return SmtpAuth::None;
}
