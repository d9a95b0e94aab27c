/*
 * Runs smtp_sink.py under the system Python as a child server and reads back what it leaves in a
 * fresh temporary folder. start() turns Options into command-line flags, waits for the port file
 * and reads the port from it. The accessors then look inside the folder's mail subfolder. stop()
 * keeps the folder, so stored mail stays readable after the server ends; only a new start()
 * replaces it. readMail() runs a second script on one stored file and parses its JSON output.
 */
#include "SmtpSink.h"

#include "ChildServer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace {

const char *const Python = "/usr/bin/python3"; // the one that sees Debian's aiosmtpd

} // namespace

QString fakesFolder()
{
    // Relative to the test data folder compiled in, not to the working directory.
    return QStringLiteral(TARNVEL_TEST_DATA "/../fakes");
}

SmtpSink::~SmtpSink()
{
    stop();
}

bool SmtpSink::start(const Options &o)
{
    // Ends any earlier server and zeroes its port before the folder is replaced.
    stop();
    m_error.clear();
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid()) {
        m_error = "cannot make a temporary folder";
        return false;
    }
    const QString portFile = m_dir->filePath("port");
    const QString maildir = m_dir->filePath("mail");
    // Made before the server starts; the accessors below read the certificate, CA and command log
    // from inside it.
    QDir().mkpath(maildir);
    QStringList args{fakesFolder() + "/smtp_sink.py",
                     "--port-file",
                     portFile,
                     "--maildir",
                     maildir,
                     "--tls",
                     o.tls,
                     "--cert",
                     o.cert,
                     "--port",
                     QString::number(o.port),
                     "--size-limit",
                     QString::number(o.sizeLimit),
                     "--lifetime",
                     QString::number(o.lifetimeSeconds)};
    if (!o.user.isEmpty())
        args << "--user" << o.user << "--password" << o.password;
    // Refused DATA numbers go as one comma-joined flag, e.g. {2, 3} becomes "--refuse-data 2,3";
    // refused recipients get one flag each.
    if (!o.refuseData.isEmpty()) {
        QStringList numbers;
        for (int n : o.refuseData)
            numbers << QString::number(n);
        args << "--refuse-data" << numbers.join(',');
    }
    for (const QString &address : o.refuseRcpt)
        args << "--refuse-rcpt" << address;
    const QString who = QStringLiteral("smtp_sink.py");
    m_process = startChildServer(QString::fromLatin1(Python), args, who, &m_error);
    if (!m_process)
        return false;
    switch (waitForPortFile(*m_process, portFile, 15000, who, &m_error)) {
    case PortFileWait::Written:
        break;
    case PortFileWait::Ended:
        m_process.reset();
        return false;
    case PortFileWait::TimedOut:
        stop();
        return false;
    }
    QFile f(portFile);
    f.open(QIODevice::ReadOnly);
    // trimmed drops a trailing newline; a missing or non-numeric file reads as 0 and fails the
    // check below.
    m_port = f.readAll().trimmed().toInt();
    if (m_port <= 0) {
        m_error = "smtp_sink.py wrote no port";
        stop();
        return false;
    }
    return true;
}

void SmtpSink::stop()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        // terminate first; kill only when the process is still running after 3 s.
        m_process->terminate(); // its own PID only
        if (!m_process->waitForFinished(3000)) {
            m_process->kill();
            m_process->waitForFinished(2000);
        }
    }
    m_process.reset();
    m_port = 0;
}

QStringList SmtpSink::messages() const
{
    if (!m_dir)
        return {};
    QDir dir(m_dir->filePath("mail"));
    QStringList out;
    // Sorted by file name; only .eml files are listed, so the envelope .json beside each is left
    // out.
    for (const QString &name : dir.entryList({"*.eml"}, QDir::Files, QDir::Name))
        out.append(dir.filePath(name));
    return out;
}

QString SmtpSink::certificateFile() const
{
    return m_dir ? m_dir->filePath("mail/cert.pem") : QString();
}

QString SmtpSink::caFile() const
{
    return m_dir ? m_dir->filePath("mail/ca.pem") : QString();
}

QString SmtpSink::opensslFingerprint() const
{
    QProcess p;
    p.start("openssl", {"x509", "-noout", "-fingerprint", "-sha256", "-in", certificateFile()});
    p.waitForFinished(10000);
    const QString out = QString::fromLatin1(p.readAllStandardOutput()).trimmed();
    // Everything after the first '='; with no '=' (openssl failed or printed nothing) indexOf
    // gives -1 and the whole output, possibly empty, comes back.
    return out.mid(out.indexOf('=') + 1); // "sha256 Fingerprint=AB:CD:..."
}

QStringList SmtpSink::commands() const
{
    if (!m_dir)
        return {};
    QFile f(m_dir->filePath("mail/commands.log"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // One verb per line, empty lines dropped; no log yet gives an empty list.
    return QString::fromLatin1(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

QJsonObject SmtpSink::envelope(const QString &emlPath)
{
    // chopped(4) drops the extension: "mail/1.eml" becomes "mail/1.json"; the path must end in
    // ".eml".
    QFile f(emlPath.chopped(4) + ".json");
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

QJsonObject readMail(const QString &emlPath, QString *error)
{
    QProcess reader;
    reader.start(QString::fromLatin1(Python), {fakesFolder() + "/read_mail.py", emlPath});
    // Up to two minutes; a time-out or nonzero exit returns an empty object with the reader's
    // stderr as the error.
    if (!reader.waitForFinished(120000) || reader.exitCode() != 0) {
        if (error)
            *error = QString::fromUtf8(reader.readAllStandardError());
        return {};
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(reader.readAllStandardOutput(), &parseError);
    // The error is cleared on success; output that is JSON but not an object also yields an empty
    // object.
    if (error)
        *error =
            parseError.error == QJsonParseError::NoError ? QString() : parseError.errorString();
    return doc.object();
}
