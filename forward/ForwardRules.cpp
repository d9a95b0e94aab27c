/*
 * Keeps the forward rules that need no window. filltemplate and configuredsender feed
 * outgoingmail, which builds the e-mail, and checkedforforward picks the rows. refusedrecipients
 * and refusedtext turn the server's refusals into entries and a message. forwardsummary decides
 * what the user is told when a run ends.
 */
#include "forward/ForwardRules.h"

#include "browse/MessageView.h"
#include "storage/fvar.h"

namespace {
const char *const ProbableText = "PRAWDOPODOBNA chwila doręczenia w zakresie: od %1 do %2";
const char *const TimeFormat = "yyyy-MM-dd HH:mm:ss.zzz";
const char *const PartialCaption = "Częściowy sukces";
const char *const RefusedText = "Serwer poczty odrzucił adresy: %1.\r\nDo tych odbiorców "
                                "wiadomości nie zostały wysłane.";
} // namespace

QString filltemplate(const QString &tmpl, const TMsgemail &source)
{
    QString s = tmpl;
    s.replace(QStringLiteral("<nadawca>"), source.from, Qt::CaseInsensitive);
    s.replace(QStringLiteral("<skrzynka>"), source.skrzynka, Qt::CaseInsensitive);
    s.replace(QStringLiteral("<temat>"), source.subject, Qt::CaseInsensitive);
    s.replace(QStringLiteral("<data wplyw>"), source.dwplyw, Qt::CaseInsensitive);
    s.replace(QStringLiteral("<data dor>"), source.datador, Qt::CaseInsensitive);
    return s;
}

QString probabledelivery(const QDateTime &localNow, int timeoffset)
{
    // With a local time of 12:00:00.000 and an offset of 120 seconds, T2 is 12:02:00.000 and T1
    // 11:02:00.000.
    const QDateTime t2 = localNow.addSecs(timeoffset);
    const QDateTime t1 = t2.addSecs(-3600);
    const QString format = QString::fromLatin1(TimeFormat);
    return QString::fromUtf8(ProbableText).arg(t1.toString(format), t2.toString(format));
}

QString configuredsender(const Tsmtpcfg &config)
{
    return config.fromdsc + QStringLiteral(" <") + config.from + QLatin1Char('>');
}

ForwardSelection checkedforforward(const MessageGrid &grid)
{
    ForwardSelection selection;
    for (int r = 1; r < grid.rowCount(); ++r) {
        const std::optional<RowMessage> m = rowmessage(grid, r);
        if (!m || !m->checked)
            continue;
        // The first checked unopened row ends the scan with an empty list, whatever was collected
        // before.
        if (m->unopened)
            return {{}, r};
        selection.messages.append({m->messageId, m->mboxIdx});
    }
    return selection;
}

TMsgemail outgoingmail(const TMsgemail &source, const Tsmtpcfg &config, const QString &sendto,
                       const QString &cc)
{
    TMsgemail mail;
    mail.sendto = sendto;
    mail.cc = cc;
    mail.from = configuredsender(config);
    mail.subject = filltemplate(config.subject, source);
    // The filled header template comes first, then a CRLF, then the source body unchanged.
    mail.msgbody =
        filltemplate(config.bodyheader, source) + QStringLiteral("\r\n") + source.msgbody;
    // The attachments stay in the source's temporary folder; only that folder and their names are
    // carried over.
    mail.tmpdir = source.tmpdir;
    mail.files = source.files;
    return mail;
}

QString failedresult(const QString &errorText)
{
    return QStringLiteral("Błąd: ") + errorText;
}

QList<RefusedRecipient> refusedrecipients(const QStringList &entries)
{
    QList<RefusedRecipient> out;
    // The address comes first; being one the address parser accepted, it holds no ": ".
    for (const QString &entry : entries) {
        // Split at the first ": ": "addr: 550 refused" gives address "addr" and reply "550
        // refused"; without one, the whole entry is the address and the reply is empty.
        const qsizetype colon = entry.indexOf(QStringLiteral(": "));
        if (colon < 0)
            out.append({entry, QString()});
        else
            out.append({entry.left(colon), entry.mid(colon + 2)});
    }
    return out;
}

QString refusedtext(const QStringList &addresses)
{
    QStringList once;
    // Case-insensitive, keeping the first spelling: "Ann", "ann", "Bob" give "Ann, Bob".
    for (const QString &a : addresses)
        if (!once.contains(a, Qt::CaseInsensitive))
            once.append(a);
    return QString::fromUtf8(RefusedText).arg(once.join(QStringLiteral(", ")));
}

ForwardSummary forwardsummary(int n, int sent, bool cancelled, const QStringList &refused)
{
    ForwardSummary s;
    // Tested in this order: an empty list wins over a cancel, and a cancel leaves the summary
    // empty with kind None.
    if (n == 0) {
        s.kind = ForwardSummary::Kind::Information;
        s.caption = QStringLiteral("Informacja");
        s.text = QStringLiteral("Brak wiadomości do wysłania.");
    } else if (cancelled) {
        s.kind = ForwardSummary::Kind::None;
    } else if (sent == n) {
        s.kind = ForwardSummary::Kind::Success;
        s.caption = QStringLiteral("Sukces");
        s.text = QStringLiteral("Wysyłka %1 wiadomości zakończona sukcesem.").arg(n);
        s.refreshList = true;
    } else if (sent == 0) {
        s.kind = ForwardSummary::Kind::Failure;
        s.caption = QStringLiteral("Błąd");
        s.text = QStringLiteral("Wysyłka nie powiodła się.");
    } else {
        s.kind = ForwardSummary::Kind::Partial;
        s.caption = QString::fromUtf8(PartialCaption);
        s.text = QStringLiteral("Wysłano %1 z %2 wiadomości. Pozostałe nie zostały wysłane.")
                     .arg(sent)
                     .arg(n);
        s.refreshList = true;
    }
    // Refusals count only where something went: 3 of 3 sent with a refusal becomes Partial,
    // keeping the success text and adding the addresses; a failure or cancel stays as it is.
    if (!refused.isEmpty() && s.refreshList) {
        s.kind = ForwardSummary::Kind::Partial;
        s.caption = QString::fromUtf8(PartialCaption);
        s.text += QStringLiteral("\r\n\r\n") + refusedtext(refused);
    }
    return s;
}
