// NTLM through libntlm: the client's negotiate message, and its answer to the server's
// challenge. The challenge is checked before libntlm reads it, since its offsets come from
// the network.

#include "Sasl.h"

#include <ntlm.h>

#include <cstddef>
#include <cstring>

namespace {

class NtlmMechanism : public SaslMechanism
{
public:
    explicit NtlmMechanism(const SaslCredentials &c)
    {
        // "DOMAIN\user" is how Windows users write their login; libntlm reads the domain
        // from "user@DOMAIN".
        const QString login = c.username;
        const qsizetype slash = login.indexOf(QLatin1Char('\\'));
        const QString user =
            slash >= 0 ? login.mid(slash + 1) + QLatin1Char('@') + login.left(slash) : login;
        m_user = user.toUtf8();
        m_password = c.password.toUtf8();
    }
    QByteArray name() const override { return "NTLM"; }
    std::optional<QByteArray> initialResponse() override
    {
        tSmbNtlmAuthRequest request;
        std::memset(&request, 0, sizeof request);
        buildSmbNtlmAuthRequest(&request, m_user.constData(), nullptr);
        return QByteArray(reinterpret_cast<const char *>(&request), SmbLength(&request));
    }
    std::optional<QByteArray> respond(const QByteArray &challenge) override
    {
        if (m_done)
            return std::nullopt;
        m_done = true;
        tSmbNtlmAuthChallenge parsed;
        std::memset(&parsed, 0, sizeof parsed);
        const qsizetype header = offsetof(tSmbNtlmAuthChallenge, buffer);
        if (challenge.size() < qsizetype(offsetof(tSmbNtlmAuthChallenge, reserved)) ||
            challenge.size() > header + NTLM_MSG_BUFSIZE ||
            std::memcmp(challenge.constData(), "NTLMSSP\0", 8) != 0 || challenge[8] != 2)
            return std::nullopt;
        std::memcpy(&parsed, challenge.constData(), size_t(challenge.size()));
        parsed.bufIndex = uint32(qMax<qsizetype>(challenge.size() - header, 0));
        tSmbNtlmAuthResponse response;
        std::memset(&response, 0, sizeof response);
        buildSmbNtlmAuthResponse(&parsed, &response, m_user.constData(), m_password.constData());
        return QByteArray(reinterpret_cast<const char *>(&response), SmbLength(&response));
    }

private:
    QByteArray m_user;
    QByteArray m_password;
    bool m_done = false;
};

} // namespace

std::unique_ptr<SaslMechanism> makeNtlmMechanism(const SaslCredentials &credentials)
{
    return std::make_unique<NtlmMechanism>(credentials);
}
