#pragma once
// The authentication exchanges the program speaks after AUTH. Each mechanism works on raw
// bytes: the session base64-encodes what it sends and decodes the challenges it receives.

#include "SmtpTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

struct SaslCredentials
{
    QString username;
    QString password; // for XOAUTH2 and OAUTHBEARER: the access token
    QString host;     // the server as configured, for OAUTHBEARER
    int port = 0;
};

class SaslMechanism
{
public:
    virtual ~SaslMechanism() = default;
    // The name after AUTH, as servers announce it.
    virtual QByteArray name() const = 0;
    // What AUTH carries on its own line, when the mechanism starts with the client.
    virtual std::optional<QByteArray> initialResponse() { return std::nullopt; }
    // The answer to one challenge (already decoded); nullopt when the challenge is not one
    // this mechanism can answer, which ends the exchange as a failure.
    virtual std::optional<QByteArray> respond(const QByteArray &challenge) = 0;
};

// The mechanism behind an explicit setting; nullptr for None and AutoSelect.
std::unique_ptr<SaslMechanism> makeSaslMechanism(SmtpAuth method,
                                                 const SaslCredentials &credentials);

// The strongest method both sides have, from the names of the server's AUTH keyword; None
// when nothing matches. The token mechanisms are left out: AutoSelect works with a password.
SmtpAuth chooseSaslMethod(const QList<QByteArray> &announced);

// The mechanism name a method sends ("CRAM-MD5"); empty for None and AutoSelect.
QByteArray saslMechanismName(SmtpAuth method);

// NTLM lives in its own unit with the library that computes it.
std::unique_ptr<SaslMechanism> makeNtlmMechanism(const SaslCredentials &credentials);
