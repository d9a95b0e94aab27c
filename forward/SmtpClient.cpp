#include "SmtpClient.h"

#include "MimeComposer.h"
#include "SmtpTexts.h"
#include "storage/fvar.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QRegularExpression>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslEllipticCurve>
#include <QSslSocket>

namespace {

constexpr qint64 ChunkBytes = 64 * 1024;
// What may wait in the socket's buffers while the message is written: enough to keep the
// connection busy, small enough that the file is never read far ahead of the network.
constexpr qint64 HighWaterBytes = 256 * 1024;
// The QUIT that follows a failure is a courtesy: the outcome is known, the wait is short.
constexpr int QuitAfterFailureMs = 5000;

QSslConfiguration tlsConfiguration(const QList<QSslCertificate> &extraCas)
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setProtocol(QSsl::TlsV1_2OrLater);
    // The chain and the host name are verified. An office's own certificate is not turned
    // away here: the failure is reported with the certificate, the user may trust it, and a
    // trusted one is then recognised by its fingerprint (sslErrors).
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!extraCas.isEmpty())
        config.setCaCertificates(QSslConfiguration::systemCaCertificates() + extraCas);
    // TLS 1.3 suites in our order of preference, then everything the TLS library offers
    // for TLS 1.2.
    QList<QSslCipher> ciphers;
    for (const char *name :
         {"TLS_AES_256_GCM_SHA384", "TLS_CHACHA20_POLY1305_SHA256", "TLS_AES_128_GCM_SHA256"}) {
        const QSslCipher cipher(QString::fromLatin1(name));
        if (!cipher.isNull())
            ciphers.append(cipher);
    }
    for (const QSslCipher &cipher : QSslConfiguration::supportedCiphers())
        if (cipher.protocol() != QSsl::TlsV1_3 && !ciphers.contains(cipher))
            ciphers.append(cipher);
    config.setCiphers(ciphers);
    // Key exchange on P-256, X25519, P-384 and P-521, in that order.
    QList<QSslEllipticCurve> curves;
    for (const char *name : {"prime256v1", "X25519", "secp384r1", "secp521r1"}) {
        const QSslEllipticCurve curve = QSslEllipticCurve::fromShortName(QString::fromLatin1(name));
        if (curve.isValid())
            curves.append(curve);
    }
    config.setEllipticCurves(curves);
    return config;
}

} // namespace

QByteArray smtpGreetingName(const QString &hostName, const QHostAddress &localAddress)
{
    // A fully qualified name: dotted labels of letters, digits and hyphens, the last one not
    // all digits. Anything else ("urzad-pc", "PC Sekretariat") would be a name the server
    // cannot look up, so the address the server sees us at stands in for it.
    static const QRegularExpression label(
        QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?$"));
    QString name = hostName.trimmed();
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    const QStringList labels = name.split(QLatin1Char('.'));
    bool qualified = labels.size() >= 2 && name.size() <= 253;
    for (const QString &l : labels)
        qualified = qualified && l.size() <= 63 && label.match(l).hasMatch();
    bool numeric = false;
    labels.last().toInt(&numeric);
    if (qualified && !numeric)
        return name.toLatin1();
    QHostAddress address = localAddress;
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        bool mapped = false;
        const quint32 v4 = address.toIPv4Address(&mapped);
        if (mapped)
            address = QHostAddress(v4);
    }
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        return "[IPv6:" + address.toString().toLatin1() + ']';
    if (address.protocol() == QAbstractSocket::IPv4Protocol)
        return '[' + address.toString().toLatin1() + ']';
    return "[127.0.0.1]";
}

QByteArray smtpGreetingName(const QHostAddress &localAddress)
{
    QString name = QHostInfo::localHostName();
    const QString domain = QHostInfo::localDomainName();
    if (!name.contains(QLatin1Char('.')) && !domain.isEmpty())
        name += QLatin1Char('.') + domain;
    return smtpGreetingName(name, localAddress);
}

SmtpServerSettings SmtpServerSettings::fromConfig(const Tsmtpcfg &config)
{
    SmtpServerSettings s;
    s.host = config.host.trimmed();
    s.port = config.port;
    s.authType = config.authtype;
    s.tlsType = config.ssltype;
    s.username = config.username;
    s.password = config.pass;
    s.pinnedSha256 = smtpPinnedFingerprint(config, s.host, s.port);
    return s;
}

SmtpClient::SmtpClient(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SmtpClient::timedOut);
}

SmtpClient::~SmtpClient()
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        delete m_socket;
    }
}

SmtpOutcome SmtpClient::outcome() const
{
    return m_session ? m_session->outcome() : SmtpOutcome();
}

void SmtpClient::send(const SmtpServerSettings &server, const MailSpool &spool)
{
    send(server, spool.envelopeFrom(), spool.recipients(), spool.path());
}

void SmtpClient::send(const SmtpServerSettings &server, const QByteArray &mailFrom,
                      const QList<QByteArray> &recipients, const QString &spoolPath)
{
    SmtpSessionOptions options;
    options.purpose = SmtpSessionOptions::Purpose::Send;
    options.mailFrom = mailFrom;
    options.recipients = recipients;
    begin(server, options, spoolPath);
}

void SmtpClient::testConnection(const SmtpServerSettings &server)
{
    SmtpSessionOptions options;
    options.purpose = SmtpSessionOptions::Purpose::ConnectionTest;
    begin(server, options, QString());
}

void SmtpClient::probeCertificate(const SmtpServerSettings &server)
{
    SmtpSessionOptions options;
    options.purpose = SmtpSessionOptions::Purpose::Probe;
    begin(server, options, QString());
}

void SmtpClient::abort()
{
    if (isRunning())
        fail(SmtpText::aborted());
}

void SmtpClient::begin(const SmtpServerSettings &server, SmtpSessionOptions options,
                       const QString &spoolPath)
{
    abort();
    const quint64 generation = ++m_generation;
    m_server = server;
    m_parser.reset();
    m_message.close();
    m_spoolPath = spoolPath;
    m_messageDone = false;
    m_connected = false;
    m_quitSent = false;
    m_untrusted = SmtpPeerCertificate();
    options.authType = server.authType;
    options.tlsType = server.tlsType;
    options.greetingName = server.greetingName;
    if (!spoolPath.isEmpty())
        options.messageSize = QFileInfo(spoolPath).size();
    options.credentials = {server.username, server.password, server.host, server.port};
    m_session = std::make_unique<SmtpSession>(options);
    const SmtpStep first = m_session->start();
    if (first.action == SmtpStep::Action::Close) {
        // Reported from the event loop like every other end, never from inside the call.
        QTimer::singleShot(0, this, [this, generation, first] {
            if (generation == m_generation)
                apply(first);
        });
        return;
    }

    m_socket = new QSslSocket(this);
    m_socket->setSslConfiguration(tlsConfiguration(m_extraCas));
    connect(m_socket, &QSslSocket::connected, this, [this] {
        m_connected = true;
        if (m_server.greetingName.isEmpty())
            m_session->setGreetingName(smtpGreetingName(m_socket->localAddress()));
        arm(m_server.tlsType == int(SmtpTls::Implicit) ? Wait::TlsHandshake : Wait::Reply);
    });
    connect(m_socket, &QSslSocket::encrypted, this, &SmtpClient::encrypted);
    connect(m_socket, &QSslSocket::readyRead, this, &SmtpClient::readReplies);
    connect(m_socket, &QSslSocket::errorOccurred, this, &SmtpClient::socketError);
    connect(m_socket, &QSslSocket::sslErrors, this, &SmtpClient::sslErrors);
    connect(m_socket, &QSslSocket::disconnected, this, &SmtpClient::socketDisconnected);
    connect(m_socket, &QSslSocket::bytesWritten, this, &SmtpClient::pumpMessage);
    connect(m_socket, &QSslSocket::encryptedBytesWritten, this, &SmtpClient::pumpMessage);
    arm(Wait::Connect);
    if (server.tlsType == int(SmtpTls::Implicit))
        m_socket->connectToHostEncrypted(server.host, quint16(server.port), QIODevice::ReadWrite,
                                         QAbstractSocket::IPv4Protocol);
    else
        m_socket->connectToHost(server.host, quint16(server.port), QIODevice::ReadWrite,
                                QAbstractSocket::IPv4Protocol);
}

void SmtpClient::arm(Wait wait)
{
    m_wait = wait;
    switch (wait) {
    case Wait::None:
        m_timer.stop();
        return;
    case Wait::Connect:
    case Wait::TlsHandshake:
        m_timer.start(m_timeouts.connectMs);
        return;
    case Wait::Reply:
    case Wait::WriteProgress:
        m_timer.start(m_timeouts.replyMs);
        return;
    case Wait::DataEnd:
        m_timer.start(m_timeouts.dataEndMs);
        return;
    }
}

bool SmtpClient::announce(const QList<SmtpRequestDone> &done)
{
    const quint64 generation = m_generation;
    for (const SmtpRequestDone &d : done) {
        Q_EMIT requestDone(d.request, d.error);
        // A listener may have started another session or aborted this one.
        if (generation != m_generation)
            return false;
    }
    return true;
}

void SmtpClient::apply(const SmtpStep &step)
{
    if (!announce(step.done))
        return;
    switch (step.action) {
    case SmtpStep::Action::Wait:
        return;
    case SmtpStep::Action::Send:
        m_socket->write(step.bytes);
        m_quitSent = m_quitSent || step.bytes == "QUIT\r\n";
        arm(Wait::Reply);
        if (m_session->isQuittingAfterFailure())
            m_timer.start(qMin(m_timeouts.replyMs, QuitAfterFailureMs));
        return;
    case SmtpStep::Action::StartTls:
        arm(Wait::TlsHandshake);
        m_socket->startClientEncryption();
        return;
    case SmtpStep::Action::SendMessage:
        m_message.setFileName(m_spoolPath);
        if (!m_message.open(QIODevice::ReadOnly)) {
            fail(SmtpText::messageUnreadable(m_message.errorString()));
            return;
        }
        arm(Wait::WriteProgress);
        pumpMessage();
        return;
    case SmtpStep::Action::Close:
        break;
    }
    arm(Wait::None);
    m_message.close();
    closeSocket();
    Q_EMIT finished(m_session->outcome().success);
}

void SmtpClient::closeSocket()
{
    if (!m_socket)
        return;
    QSslSocket *socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    // After QUIT the server expects us to go: TLS is closed with its own notice and the
    // connection the usual way. Anything else (a time-out, a refused certificate, a broken
    // dialogue) is cut off.
    if (!m_quitSent || socket->state() != QAbstractSocket::ConnectedState) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(QuitAfterFailureMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    socket->disconnectFromHost();
}

void SmtpClient::readReplies()
{
    if (!m_socket || !isRunning())
        return;
    const quint64 generation = m_generation;
    m_parser.feed(m_socket->readAll());
    while (generation == m_generation && isRunning()) {
        SmtpReply reply;
        const SmtpReplyParser::Status status = m_parser.next(&reply);
        if (status == SmtpReplyParser::Status::NeedMore)
            return;
        if (status == SmtpReplyParser::Status::Malformed) {
            fail(m_parser.error());
            return;
        }
        const SmtpStep step = m_session->replyReceived(reply);
        // Nothing is pipelined, so bytes beyond this reply were sent before the server
        // could have read our next command. After STARTTLS they would even be taken for
        // part of the encrypted session: the session ends instead.
        if (step.action != SmtpStep::Action::Close && m_parser.hasPartial()) {
            const QString extra = m_parser.partialText();
            if (!announce(step.done))
                return;
            fail(SmtpText::unexpectedReply(smtpRequestName(m_session->currentRequest()), extra));
            return;
        }
        apply(step);
    }
}

void SmtpClient::encrypted()
{
    if (!isRunning())
        return;
    if (m_session->isInTlsHandshake())
        apply(m_session->tlsEstablished());
    else
        arm(Wait::Reply); // implicit TLS: the greeting comes next
}

void SmtpClient::socketError()
{
    if (!m_socket || !isRunning())
        return;
    // Replies that arrived just before the connection ended still count (a 221 to QUIT).
    if (m_socket->bytesAvailable() > 0)
        readReplies();
    if (!m_socket || !isRunning())
        return;
    const QAbstractSocket::SocketError error = m_socket->error();
    const QString request = smtpRequestName(m_session->currentRequest());
    if (!m_untrusted.isNull())
        fail(SmtpText::certificateUntrusted(m_server.host, m_server.port, m_untrusted.errors));
    else if (!m_connected)
        fail(SmtpText::connectFailed(m_server.host, m_server.port, m_socket->errorString()));
    else if (error == QAbstractSocket::RemoteHostClosedError)
        fail(SmtpText::connectionLost(request));
    else if (error == QAbstractSocket::SslHandshakeFailedError || m_session->isInTlsHandshake() ||
             (m_server.tlsType == int(SmtpTls::Implicit) && !m_socket->isEncrypted()))
        fail(SmtpText::tlsFailed(m_socket->errorString()));
    else
        fail(SmtpText::connectionLost(request) + QLatin1Char(' ') + m_socket->errorString());
}

void SmtpClient::sslErrors(const QList<QSslError> &errors)
{
    if (!m_socket || !isRunning())
        return;
    QSslCertificate certificate = m_socket->peerCertificate();
    if (certificate.isNull() && !errors.isEmpty())
        certificate = errors.first().certificate();
    if (!certificate.isNull() && !m_server.pinnedSha256.isEmpty() &&
        smtpCertificateFingerprint(certificate) == m_server.pinnedSha256) {
        m_socket->ignoreSslErrors(errors);
        return;
    }
    // Not ignored: the handshake fails, nothing more goes out, and socketError reports it
    // with this certificate for the caller to put to the user.
    m_untrusted = describeSmtpCertificate(certificate, m_server.host, m_server.port, errors,
                                          m_server.pinnedSha256);
}

void SmtpClient::socketDisconnected()
{
    if (!m_socket || !isRunning())
        return;
    if (m_socket->bytesAvailable() > 0)
        readReplies();
    if (isRunning() && !m_untrusted.isNull())
        fail(SmtpText::certificateUntrusted(m_server.host, m_server.port, m_untrusted.errors));
    else if (isRunning())
        fail(SmtpText::connectionLost(smtpRequestName(m_session->currentRequest())));
}

void SmtpClient::timedOut()
{
    if (!isRunning())
        return;
    switch (m_wait) {
    case Wait::None:
        return;
    case Wait::Connect:
        fail(SmtpText::connectTimeout(m_server.host, m_server.port, m_timeouts.connectMs));
        return;
    case Wait::TlsHandshake:
        fail(SmtpText::tlsTimeout(m_timeouts.connectMs));
        return;
    case Wait::Reply:
        if (m_session->currentRequest() == SmtpRequest::Connect)
            fail(SmtpText::greetingTimeout(m_timeouts.replyMs));
        else
            fail(SmtpText::replyTimeout(smtpRequestName(m_session->currentRequest()),
                                        m_timeouts.replyMs));
        return;
    case Wait::DataEnd:
        fail(SmtpText::dataTimeout(m_timeouts.dataEndMs));
        return;
    case Wait::WriteProgress:
        fail(SmtpText::writeStalled(m_timeouts.replyMs));
        return;
    }
}

void SmtpClient::pumpMessage()
{
    if (!m_socket || !isRunning() || !m_session->isWritingMessage() || m_messageDone)
        return;
    arm(Wait::WriteProgress); // bytes moved: the stall clock starts again
    while (m_socket->bytesToWrite() + m_socket->encryptedBytesToWrite() < HighWaterBytes) {
        const QByteArray chunk = m_message.read(ChunkBytes);
        if (chunk.isEmpty()) {
            if (m_message.error() != QFileDevice::NoError) {
                fail(SmtpText::messageUnreadable(m_message.errorString()));
                return;
            }
            m_messageDone = true;
            m_message.close();
            apply(m_session->messageWritten());
            arm(Wait::DataEnd);
            return;
        }
        m_socket->write(chunk);
    }
}

void SmtpClient::fail(const QString &text)
{
    if (isRunning())
        apply(m_session->transportFailed(text));
}
