/*
 * Drives the simulator as a child process. start() builds its arguments, launches it through
 * startChildServer, waits for the ports.json it writes into a fresh state folder, then exports the
 * host and CA variables. Admin requests, shutdown included, go through send(), a blocking HTTPS
 * call on a local event loop. stop() keeps the temporary folder, which holds state, ports and CA;
 * only the next start() replaces it. m_https doubles as the running flag: admin() sends nothing
 * while it is zero.
 */
#include "SimProcess.h"

#include "ChildServer.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace {

// The variable wins over the build tree compiled in; an empty or unset variable falls back to it.
QString simBinary()
{
    QString dir = qEnvironmentVariable("TARNVEL_BUILD_DIR");
    if (dir.isEmpty())
        dir = QStringLiteral(TARNVEL_BUILD_DIR);
    return dir + "/tools/edelivery-sim/edelivery-sim";
}

} // namespace

SimProcess::~SimProcess()
{
    stop();
}

QString SimProcess::caFile() const
{
    return m_dir ? m_dir->path() + "/ca.pem" : QString();
}

bool SimProcess::start()
{
    return start(Options());
}

bool SimProcess::start(const Options &o, const QStringList &extraArgs)
{
    // Stopping first ends any earlier simulator and zeroes its ports, so two never run at once;
    // the old folder is released when m_dir is replaced.
    stop();
    m_error.clear();
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid()) {
        m_error = "cannot make a temporary folder";
        return false;
    }
    // Port 0 for both servers lets the simulator pick free ones and report them in ports.json,
    // read below.
    QStringList args{"--state-dir", m_dir->path(), "--port", "0", "--ntp-port", "0", "--ntp-offset",
                     QString::number(o.ntpOffset), "--seed",
                     o.seedFile.isEmpty() ? QStringLiteral(TARNVEL_TEST_DATA "/sim-seed.json")
                                          : o.seedFile,
                     // A test that forgets to stop it cannot leave it running for long.
                     "--lifetime", "900"};
    if (o.demo)
        args << "--demo";
    args << extraArgs;

    m_process = startChildServer(simBinary(), args, simBinary(), &m_error);
    if (!m_process)
        return false;

    const QString portsFile = m_dir->path() + "/ports.json";
    switch (
        waitForPortFile(*m_process, portsFile, 10000, QStringLiteral("the simulator"), &m_error)) {
    case PortFileWait::Written:
        break;
    // The child has already exited, so it is just dropped; m_error keeps whatever the wait left
    // there.
    case PortFileWait::Ended:
        m_process.reset();
        return false;
    case PortFileWait::TimedOut:
        // m_https is still zero here, so stop() sends no shutdown request and goes straight to
        // waiting and killing.
        stop();
        return false;
    }
    QFile f(portsFile);
    f.open(QIODevice::ReadOnly);
    // An unreadable or malformed file gives an empty object, so both ports read as 0 and the check
    // below fails.
    const QJsonObject ports = QJsonDocument::fromJson(f.readAll()).object();
    m_https = ports.value("https").toInt();
    m_ntp = ports.value("ntp").toInt();
    if (m_https <= 0 || m_ntp <= 0) {
        m_error = "ports.json holds no ports";
        stop();
        return false;
    }
    // Token and API hosts both point at the one HTTPS port; these process-wide variables stay set
    // after stop().
    qputenv("TARNVEL_TOKEN_HOST", hostPort().toUtf8());
    qputenv("TARNVEL_API_HOST", hostPort().toUtf8());
    qputenv("TARNVEL_NTP_HOST", QStringLiteral("127.0.0.1:%1").arg(m_ntp).toUtf8());
    qputenv("TARNVEL_CA_FILE", caFile().toUtf8());
    return true;
}

void SimProcess::stop()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        // A failed shutdown request simply falls through to the 5 s wait.
        admin("POST", "/admin/shutdown");
        if (!m_process->waitForFinished(5000)) {
            m_process->kill(); // its own PID only
            m_process->waitForFinished(2000);
        }
    }
    m_process.reset();
    m_https = m_ntp = 0;
}

SimHttpAnswer SimProcess::send(const QByteArray &method, const QByteArray &pathAndQuery,
                               const QByteArray &body,
                               const QList<QPair<QByteArray, QByteArray>> &headers,
                               int timeoutMs) const
{
    QNetworkAccessManager nam;
    // The bytes are appended to the base URL and parsed as already encoded, so their percent
    // escapes are not encoded a second time.
    QNetworkRequest req(QUrl::fromEncoded(baseUrl().toLatin1() + pathAndQuery, QUrl::StrictMode));
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    // The simulator's CA is added to a copy of the default roots, for this request only.
    ssl.addCaCertificates(caFile());
    req.setSslConfiguration(ssl);
    req.setTransferTimeout(timeoutMs);
    for (const auto &[name, value] : headers)
        req.setRawHeader(name, value);
    // GET goes through get(); every other verb, POST included, through sendCustomRequest with the
    // body.
    QNetworkReply *reply =
        method == "GET" ? nam.get(req) : nam.sendCustomRequest(req, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply already finished is not waited on, since the finished signal would not come again
    // and exec would never return.
    if (!reply->isFinished())
        loop.exec();
    SimHttpAnswer a;
    // Without an HTTP answer (refused, timed out) the attribute is invalid and reads 0; error then
    // says what failed.
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    a.body = reply->readAll();
    a.error = reply->error();
    delete reply;
    return a;
}

QJsonDocument SimProcess::admin(const QByteArray &method, const QString &path,
                                const QByteArray &jsonBody, int *status)
{
    // status stays 0 unless an answer arrives, also when nothing is sent because no simulator
    // runs.
    if (status)
        *status = 0;
    if (m_https <= 0)
        return {};
    // An empty POST would go out without Content-Length, and the server then waits for a body.
    const QByteArray body = jsonBody.isEmpty() && method != "GET" ? QByteArray("{}") : jsonBody;
    const SimHttpAnswer a =
        send(method, QUrl(path).toEncoded(), body, {{"Content-Type", "application/json"}});
    if (status)
        *status = a.status;
    return a.json();
}

bool SimProcess::registerCsr(const QString &address, const QString &csrPem)
{
    int status = 0;
    admin("POST", "/admin/register",
          QJsonDocument(QJsonObject{{"address", address}, {"csr", csrPem}})
              .toJson(QJsonDocument::Compact),
          &status);
    // Only 200 counts as registered; 0 means no answer at all.
    return status == 200;
}

bool SimProcess::registerPublicKey(const QString &address, const QString &publicKeyPem)
{
    int status = 0;
    admin("POST", "/admin/register",
          QJsonDocument(QJsonObject{{"address", address}, {"publicKey", publicKeyPem}})
              .toJson(QJsonDocument::Compact),
          &status);
    return status == 200;
}

QJsonArray SimProcess::requests()
{
    // A non-array answer, or none, yields an empty array.
    return admin("GET", "/admin/requests").array();
}

void SimProcess::clearRequests()
{
    admin("POST", "/admin/requests/clear");
}

void SimProcess::fault(const QJsonObject &fault)
{
    admin("POST", "/admin/fault", QJsonDocument(fault).toJson(QJsonDocument::Compact));
}

void SimProcess::clearFaults()
{
    admin("POST", "/admin/faults/clear");
}
