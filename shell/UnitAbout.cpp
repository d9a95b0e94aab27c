/*
 * The About dialog: buildLayout creates every child widget in one vertical column, the constructor
 * wires their signals, and FormCreate fills in the logo, version and build information. The copy
 * button puts a version report on the clipboard and shows a confirmation caption, which a timer
 * later replaces with the saved original. The logo and the version record are read from paths held
 * in shared statics. The setters change them for every later dialog, and an empty path means the
 * built-in resource.
 */
#include "shell/UnitAbout.h"

#include "shell/AppIcon.h"
#include "shell/VersionInfo.h"
#include "uikit/AppInfo.h"
#include "uikit/GuardedAction.h"
#include "uikit/LinkLabel.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <memory>

namespace {

// These are the dialog colours; kBackground also fills the fallback logo so that it blends with
// the dialog.
const QColor kBackground(0xF8, 0xF5, 0xEF);
const QColor kMainText(0x0E, 0x1B, 0x3D);
const QColor kSecondaryText(0x6B, 0x72, 0x80);
const QColor kLinkColour(0xC9, 0xA9, 0x61);

constexpr int kClientWidth = 540;
constexpr int kClientHeight = 620;
constexpr int kLeft = 32;
constexpr int kLabelWidth = 476;
constexpr int kLogoSize = 96;
// How long, in milliseconds, the confirmation caption stays on the copy button.
constexpr int kCopyFeedbackMs = 1800;

const QString &copyCaption()
{
    static const QString text = QStringLiteral("&Kopiuj informacje o wersji");
    return text;
}
const QString &copiedCaption()
{
    static const QString text = QStringLiteral("Skopiowano do schowka");
    return text;
}

// Empty by default, which LoadLogo and GetVersionText read as the built-in resource.
QString &logoResource()
{
    static QString path;
    return path;
}
QString &versionResource()
{
    static QString path;
    return path;
}

void setTextColour(QWidget *w, const QColor &colour)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, colour);
    w->setPalette(pal);
}

QFont sizedFont(QFont font, int pointSize, bool bold)
{
    font.setPointSize(pointSize);
    font.setBold(bold);
    return font;
}

// The year the program was built, for the footer's copyright line.
QString buildYear()
{
    // The executable's last-modified time, in local time, serves as the build time; when it cannot
    // be read, the current year is used.
    const QDateTime modified =
        QFileInfo(QCoreApplication::applicationFilePath()).lastModified().toLocalTime();
    return QString::number(modified.isValid() ? modified.date().year()
                                              : QDate::currentDate().year());
}

} // namespace

void TFormAbout::setLogoResource(const QString &path)
{
    logoResource() = path;
}

void TFormAbout::setVersionResource(const QString &path)
{
    versionResource() = path;
}

TFormAbout::TFormAbout(QWidget *AOwner)
    : QDialog(AOwner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FormAbout"));
    setWindowTitle(QStringLiteral("O programie Tarnvel"));
    QFont base = font();
    // Segoe UI is tried first, with the current family as the fallback where it is missing.
    base.setFamilies({QStringLiteral("Segoe UI"), base.family()});
    base.setPointSize(9);
    setFont(base);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kBackground);
    pal.setColor(QPalette::WindowText, kMainText);
    setPalette(pal);
    setAutoFillBackground(true);
    buildLayout();
    // The size is fixed after the layout is built, so the dialog cannot be resized away from the
    // 540 by 620 that the column is planned for.
    setFixedSize(kClientWidth, kClientHeight);

    TimerCopyFeedback = new QTimer(this);
    TimerCopyFeedback->setObjectName(QStringLiteral("TimerCopyFeedback"));
    // The timer repeats, so TimerCopyFeedbackTimer stops it on the first timeout.
    TimerCopyFeedback->setInterval(kCopyFeedbackMs);
    TimerCopyFeedback->setTimerType(Qt::PreciseTimer);
    connect(TimerCopyFeedback, &QTimer::timeout, this,
            guarded([this] { TimerCopyFeedbackTimer(); }));

    connect(ButtonCopyVersion, &QPushButton::clicked, this,
            guarded([this] { ButtonCopyVersionClick(); }));
    // Close needs no handler: reject ends exec in ShowAbout.
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(LabelDocs, &LinkLabel::clicked, this, guarded([this] { LabelDocsClick(); }));
    connect(LabelEmail, &LinkLabel::clicked, this, guarded([this] { LabelEmailClick(); }));
    connect(LabelUpdate, &LinkLabel::clicked, this, guarded([this] { LabelUpdateClick(); }));
    connect(LabelWebsite, &LinkLabel::clicked, this, guarded([this] { LabelWebsiteClick(); }));
    // This runs after buildLayout so that the two legal links exist; findChildren finds only the
    // LinkLabels, not the separating dot, and each connection opens that link's own target.
    for (LinkLabel *link : LinkLabelLegal->findChildren<LinkLabel *>())
        connect(link, &LinkLabel::clicked, this,
                guarded([this, link] { LinkLabelLegalLinkClick(link->target()); }));

    // FormCreate runs last, once the button whose caption it saves and the labels it fills exist.
    FormCreate();
}

void TFormAbout::buildLayout()
{
    auto *column = new QVBoxLayout(this);
    // The right margin is 540 - 32 - 476 = 32, matching the left one, so the fixed-width labels
    // sit centred.
    column->setContentsMargins(kLeft, 24, kClientWidth - kLeft - kLabelWidth, 16);
    column->setSpacing(0);

    auto label = [this, column](const QString &name, const QString &text, int spaceBefore) {
        auto *l = new QLabel(text, this);
        l->setObjectName(name);
        // Plain text, so product and publisher texts are never read as markup.
        l->setTextFormat(Qt::PlainText);
        l->setFixedWidth(kLabelWidth);
        column->addSpacing(spaceBefore);
        column->addWidget(l);
        return l;
    };
    auto centred = [&](const QString &name, const QString &text, int spaceBefore) {
        QLabel *l = label(name, text, spaceBefore);
        l->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        return l;
    };
    auto header = [&](const QString &name, const QString &text, int spaceBefore) {
        QLabel *l = label(name, text, spaceBefore);
        l->setFont(sizedFont(font(), 8, true));
        setTextColour(l, kSecondaryText);
        return l;
    };
    // Links get a fixed 4-pixel gap above them instead of a spaceBefore argument.
    auto link = [&](const QString &name, const QString &text, const QString &target) {
        auto *l = new LinkLabel(text, target, this);
        l->setObjectName(name);
        l->setFixedWidth(kLabelWidth);
        l->setLinkColor(kLinkColour);
        column->addSpacing(4);
        column->addWidget(l);
        return l;
    };
    // A 1-pixel line painted with the link colour through its Window role and autofill, with 20
    // pixels of space above and 14 below.
    auto separator = [&](const QString &name) {
        auto *line = new QFrame(this);
        line->setObjectName(name);
        line->setFrameShape(QFrame::NoFrame);
        line->setFixedSize(kLabelWidth, 1);
        QPalette pal = line->palette();
        pal.setColor(QPalette::Window, kLinkColour);
        line->setPalette(pal);
        line->setAutoFillBackground(true);
        column->addSpacing(20);
        column->addWidget(line);
        column->addSpacing(14);
        return line;
    };

    ImageLogo = new QLabel(this);
    ImageLogo->setObjectName(QStringLiteral("ImageLogo"));
    ImageLogo->setFixedSize(kLogoSize, kLogoSize);
    ImageLogo->setAlignment(Qt::AlignCenter);
    ImageLogo->setAccessibleName(QStringLiteral("Logo programu Tarnvel"));
    column->addWidget(ImageLogo, 0, Qt::AlignHCenter);

    LabelProductName = centred(QStringLiteral("LabelProductName"), QStringLiteral("Tarnvel"), 6);
    QFont name = font();
    // This size is in pixels rather than points, unlike the other labels.
    name.setPixelSize(28);
    name.setBold(true);
    LabelProductName->setFont(name);
    LabelTagline =
        centred(QStringLiteral("LabelTagline"), QStringLiteral("Obsługa skrzynek eDoręczeń"), 2);
    setTextColour(LabelTagline, kSecondaryText);
    // Empty until FormCreate sets the version and build texts.
    LabelVersion = centred(QStringLiteral("LabelVersion"), QString(), 10);
    LabelBuildInfo = centred(QStringLiteral("LabelBuildInfo"), QString(), 2);
    LabelBuildInfo->setFont(sizedFont(font(), 8, false));
    setTextColour(LabelBuildInfo, kSecondaryText);

    ButtonCopyVersion = new QPushButton(copyCaption(), this);
    ButtonCopyVersion->setObjectName(QStringLiteral("ButtonCopyVersion"));
    ButtonCopyVersion->setFixedSize(240, 28);
    column->addSpacing(14);
    column->addWidget(ButtonCopyVersion, 0, Qt::AlignHCenter);

    ShapeSep1 = separator(QStringLiteral("ShapeSep1"));
    LabelSupportHeader = header(QStringLiteral("LabelSupportHeader"), QStringLiteral("POMOC"), 0);
    LabelDocs = link(QStringLiteral("LabelDocs"), QStringLiteral("Dokumentacja"),
                     AppInfo::documentationUrl);
    LabelEmail = link(QStringLiteral("LabelEmail"), AppInfo::supportEmail,
                      QStringLiteral("mailto:") + AppInfo::supportEmail);
    LabelUpdate = link(QStringLiteral("LabelUpdate"),
                       QStringLiteral("Sprawdź dostępność aktualizacji"), AppInfo::updatesUrl);

    ShapeSep2 = separator(QStringLiteral("ShapeSep2"));
    LabelPublisherHeader =
        header(QStringLiteral("LabelPublisherHeader"), QStringLiteral("WYDAWCA"), 0);
    LabelPublisherName = label(QStringLiteral("LabelPublisherName"), AppInfo::publisherName, 2);
    LabelPublisherName->setFont(sizedFont(font(), 9, true));
    LabelPublisherORA = label(QStringLiteral("LabelPublisherORA"), AppInfo::publisherLine, 2);
    LabelWebsite =
        link(QStringLiteral("LabelWebsite"), AppInfo::publisherCaption, AppInfo::publisherUrl);

    ShapeSep3 = separator(QStringLiteral("ShapeSep3"));
    LabelFooter = label(QStringLiteral("LabelFooter"),
                        QStringLiteral("© %1 %2").arg(buildYear(), AppInfo::publisherName), 0);
    LabelFooter->setFont(sizedFont(font(), 8, false));
    setTextColour(LabelFooter, kSecondaryText);

    LinkLabelLegal = new QWidget(this);
    LinkLabelLegal->setObjectName(QStringLiteral("LinkLabelLegal"));
    LinkLabelLegal->setFixedWidth(kLabelWidth);
    auto *legal = new QHBoxLayout(LinkLabelLegal);
    legal->setContentsMargins(0, 0, 0, 0);
    legal->setSpacing(0);
    auto *licence =
        new LinkLabel(QStringLiteral("Umowa licencyjna"), AppInfo::licenceUrl, LinkLabelLegal);
    licence->setObjectName(QStringLiteral("LinkLabelLegalLicence"));
    auto *components = new LinkLabel(QStringLiteral("Licencje komponentów"),
                                     AppInfo::componentLicencesUrl, LinkLabelLegal);
    components->setObjectName(QStringLiteral("LinkLabelLegalComponents"));
    auto *dot = new QLabel(QStringLiteral(" · "), LinkLabelLegal);
    // The casts give the list a single element type, so the links and the dot are styled and added
    // in one loop.
    for (QLabel *part : {static_cast<QLabel *>(licence), dot, static_cast<QLabel *>(components)}) {
        part->setFont(sizedFont(part->font(), 8, false));
        legal->addWidget(part);
    }
    licence->setLinkColor(kLinkColour);
    components->setLinkColor(kLinkColour);
    setTextColour(dot, kSecondaryText);
    // The stretch keeps both links pressed to the left.
    legal->addStretch(1);
    column->addSpacing(2);
    column->addWidget(LinkLabelLegal);

    // The stretch pushes the Close button to the bottom of the dialog.
    column->addStretch(1);
    ButtonClose = new QPushButton(QStringLiteral("&Zamknij"), this);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    ButtonClose->setFixedSize(100, 28);
    ButtonClose->setDefault(true);
    column->addWidget(ButtonClose, 0, Qt::AlignRight);
    // Enter closes the dialog unless the user has moved elsewhere on purpose.
    ButtonClose->setFocus();
}

void TFormAbout::ShowAbout(QWidget *AOwner)
{
    // Freed when it closes, also when showing it fails half way.
    std::unique_ptr<TFormAbout> dialog(new TFormAbout(AOwner));
    dialog->exec();
}

void TFormAbout::FormCreate()
{
    // The caption is saved from the button itself, ampersand mnemonic included, so the timer
    // restores exactly what was shown.
    FOriginalCopyCaption = ButtonCopyVersion->text();
    LoadLogo();
    LabelVersion->setText(QStringLiteral("Wersja ") + GetVersionText());
    LabelBuildInfo->setText(GetBuildInfo());
}

void TFormAbout::LoadLogo()
{
    const QString path = logoResource().isEmpty() ? QStringLiteral(":/ABOUT_LOGO") : logoResource();
    QImageReader reader(path, "png");
    const QImage logo = reader.read();
    if (!logo.isNull()) {
        // Only larger logos are scaled, down to fit 96 by 96 with their aspect kept: 192x128
        // becomes 96x64, and smaller ones keep their size.
        ImageLogo->setPixmap(QPixmap::fromImage(
            logo.width() > kLogoSize || logo.height() > kLogoSize
                ? logo.scaled(kLogoSize, kLogoSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                : logo));
        return;
    }
    // Without its logo the dialog still opens: the application's icon on the dialog's colour.
    QPixmap fallback(ImageLogo->size());
    fallback.fill(kBackground);
    // The application's window icon is preferred; applicationIcon covers a program that set none.
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = applicationIcon();
    QPainter painter(&fallback);
    icon.paint(&painter, fallback.rect(), Qt::AlignCenter);
    // The painter is ended before the pixmap is handed to the label.
    painter.end();
    ImageLogo->setPixmap(fallback);
}

QString TFormAbout::GetVersionText() const
{
    QFile record(versionResource().isEmpty() ? QStringLiteral(":/VERSION") : versionResource());
    // A record that cannot be opened yields VersionInfo::unknown rather than an error.
    if (!record.open(QIODevice::ReadOnly))
        return VersionInfo::unknown;
    // At most 64 bytes are read and decoded as UTF-8; versionText shapes the text that is shown.
    return VersionInfo::versionText(QString::fromUtf8(record.read(64)));
}

QString TFormAbout::GetBuildInfo() const
{
    const QString program = QCoreApplication::applicationFilePath();
    const QFileInfo file(program);
    // A null time goes to buildInfo when the executable path is empty or the file is missing.
    return VersionInfo::buildInfo(program.isEmpty() || !file.exists() ? QDateTime()
                                                                      : file.lastModified(),
                                  VersionInfo::platformText());
}

void TFormAbout::ButtonCopyVersionClick()
{
    // The system part reads as the product name, then the kernel type, kernel version and CPU
    // architecture in parentheses.
    const QString system = QStringLiteral("%1 (%2 %3, %4)")
                               .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(),
                                    QSysInfo::kernelVersion(), QSysInfo::currentCpuArchitecture());
    QGuiApplication::clipboard()->setText(
        VersionInfo::versionReport(GetVersionText(), GetBuildInfo(), system));
    ButtonCopyVersion->setText(copiedCaption());
    // The button stays disabled until the timer restores the caption, so the confirmation cannot
    // be restarted midway.
    ButtonCopyVersion->setEnabled(false);
    TimerCopyFeedback->start();
}

void TFormAbout::TimerCopyFeedbackTimer()
{
    // Stopping makes the repeating timer act only once per copy.
    TimerCopyFeedback->stop();
    ButtonCopyVersion->setText(FOriginalCopyCaption);
    ButtonCopyVersion->setEnabled(true);
}

void TFormAbout::OpenLink(const QString &address)
{
    // Without a browser or mail program nothing opens; the dialog carries on as before.
    QDesktopServices::openUrl(QUrl(address));
}

void TFormAbout::LabelDocsClick()
{
    OpenLink(AppInfo::documentationUrl);
}

void TFormAbout::LabelEmailClick()
{
    OpenLink(QStringLiteral("mailto:") + AppInfo::supportEmail);
}

void TFormAbout::LabelUpdateClick()
{
    OpenLink(AppInfo::updatesUrl);
}

void TFormAbout::LabelWebsiteClick()
{
    OpenLink(AppInfo::publisherUrl);
}

// Link is the target of whichever legal link was clicked.
void TFormAbout::LinkLabelLegalLinkClick(const QString &Link)
{
    OpenLink(Link);
}
