/*
 * Appends benchmark messages to a simulated mailbox. After checking the label and count, it
 * creates the folder if it is missing. Each message's id, sender, subject, body, dates and
 * received state are then derived from a running counter kept in the mailbox. Each call starts its
 * dates from the same fixed moment, and every field is a function of the counter, so a fresh state
 * filled the same way yields the same messages. Later fills continue the numbering instead of
 * repeating ids.
 */
#include "FolderFiller.h"

#include <QDateTime>
#include <QStringList>

namespace {

struct Sender
{
    const char *address, *name;
};

// Valid addresses (check digits included), so that a client that validates them accepts them.
const Sender senders[] = {
    {"AE:PL-51234-11111-AAAAA-10", "Urząd Miasta Łódź"},
    {"AE:PL-62345-22222-BBBBB-24", "Starostwo Powiatowe w Żyrardowie"},
    {"AE:PL-73456-33333-CCCCC-20", "Przedsiębiorstwo Wodociągów Świętochłowice"},
    {"AE:PL-84567-44444-DDDDD-25", "Sąd Rejonowy w Gdańsku"},
    {"AE:PL-20417-53190-ZUSCZ-22", "Zakład Ubezpieczeń Społecznych, Oddział w Częstochowie"},
    {"AE:PL-30125-48210-USSRM-30", "Urząd Skarbowy w Śremie"},
    {"AE:PL-41230-17745-GOPSL-32", "Gminny Ośrodek Pomocy Społecznej w Łańcucie"},
    {"AE:PL-52311-90412-KPPKO-17", "Komenda Powiatowa Policji w Końskich"},
    {"AE:PL-63018-22147-WIOSZ-27", "Wojewódzki Inspektorat Ochrony Środowiska w Zielonej Górze"},
    {"AE:PL-74120-31455-SMZYW-20", "Spółdzielnia Mieszkaniowa „Pogórze” w Żywcu"},
};

const char *const subjects[] = {
    "Wezwanie do uzupełnienia braków formalnych nr %1",
    "Decyzja w sprawie nr GK.6220.%1.2024",
    "Zawiadomienie o wszczęciu postępowania WOŚ.%1",
    "Postanowienie – sygn. akt I C %1/24",
    "Faktura VAT nr %1/2024 za dostawę wody",
    "Upomnienie w sprawie zaległości podatkowej nr %1",
    "Zaświadczenie o niezaleganiu w opłatach (wniosek %1)",
    "Odpowiedź na skargę z dnia 12 marca – sprawa %1",
    "Informacja o zmianie stawek opłat, pismo %1",
    "Wezwanie do stawienia się w urzędzie, sprawa %1",
    "Zażółć gęślą jaźń – pismo testowe %1",
    "Przypomnienie o terminie płatności raty nr %1",
};

const char *const bodies[] = {
    "Szanowni Państwo,\r\nw załączeniu przekazujemy pismo w sprawie %1.\r\nZ poważaniem",
    "Uprzejmie informujemy, że sprawa %1 została rozpatrzona.\r\nPouczenie w załączniku.",
    "Prosimy o odpowiedź w terminie 14 dni od dnia doręczenia pisma %1.",
};

} // namespace

bool fillFolder(SimMailbox &mb, const QString &label, const QString &name, int count,
                QString *error)
{
    if (label.isEmpty()) {
        *error = "no folder label";
        return false;
    }
    if (count < 1 || count > maxFill) {
        *error = QStringLiteral("count must be from 1 to %1").arg(maxFill);
        return false;
    }
    // The folder is added, with type "defined", only when no folder has this label, so a repeated
    // fill reuses it and keeps its name.
    bool known = false;
    for (const SimFolder &f : mb.folders)
        known = known || f.label == label;
    if (!known)
        mb.folders.append({label, name.isEmpty() ? label : name, "defined"});

    // Ids already present, including ones not made here, are collected so that the counter steps
    // past any id that would collide.
    QSet<QString> ids;
    for (const SimMessage &m : mb.messages)
        ids.insert(m.id);
    // Dates run back from a fixed moment at uneven steps, so the list reads like a real one
    // and every run produces the same folder.
    QDateTime at = QDateTime(QDate(2024, 6, 28), QTime(15, 42, 7), Qt::UTC);
    mb.messages.reserve(mb.messages.size() + count);
    for (int i = 0; i < count; ++i) {
        QString id;
        // mb.generated advances even for ids that are skipped, so n below differs for every
        // message, across fills too.
        do
            id = QStringLiteral("GEN-%1").arg(++mb.generated, 6, 10, QLatin1Char('0'));
        while (ids.contains(id));
        const int n = mb.generated;
        // The multipliers spread consecutive n over the tables; e.g. n = 3 gives sender 21 % 10 =
        // 1, subject 15 % 12 = 3, case number 1000 + 111 = 1111 and body 3 % 3 = 0.
        const Sender &s = senders[(n * 7) % std::size(senders)];
        const QString caseNo = QString::number(1000 + (n * 37) % 9000);
        SimMessage m;
        m.id = id;
        m.label = label;
        m.subject = QString::fromUtf8(subjects[(n * 5) % std::size(subjects)]).arg(caseNo);
        // Each message is 600 to 20599 seconds older than the one before, so the appended messages
        // run newest first.
        at = at.addSecs(-(600 + (n * 7919) % 20000));
        m.timestamp = at.toString(Qt::ISODateWithMs);
        m.fromAddress = QString::fromLatin1(s.address);
        m.companyName = QString::fromUtf8(s.name);
        m.textBody = QString::fromUtf8(bodies[n % std::size(bodies)]).arg(caseNo);
        // About one in three is still waiting to be received.
        m.opened = n % 3 != 0;
        if (m.opened) {
            m.receiptDate = at.addSecs(3600 + (n * 131) % 86400).toString(Qt::ISODateWithMs);
            m.daysToReceive = "0";
        } else {
            m.daysToReceive = QString::number(1 + n % 14);
        }
        // Every fourth message carries one attachment whose content is its own text body; the
        // trailing -1 makes it inline content rather than a generated body.
        if (n % 4 == 0)
            m.attachments.append(
                {id + "-A1", "pismo-" + caseNo + ".txt", "text/plain", m.textBody.toUtf8(), -1});
        mb.messages.append(m);
    }
    return true;
}
