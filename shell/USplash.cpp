/*
 * A frameless, always-on-top splash widget that picks its picture and monitor through SplashRules,
 * sizes itself to the picture, centres itself on the chosen screen and closes after kShowFor
 * milliseconds. Closing deletes it, and closeEvent and the destructor both clear the global
 * frmSplash when it holds this window. The resource root is one shared static, so setResourceRoot
 * affects every splash built afterwards.
 */
#include "shell/USplash.h"

#include "shell/SplashRules.h"
#include "storage/TarnvelError.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

TfrmSplash *frmSplash = nullptr;

namespace {

constexpr int kShowFor = 2000; // ms

QString &resourceRoot()
{
    static QString root = QStringLiteral(":/");
    return root;
}

} // namespace

void TfrmSplash::setResourceRoot(const QString &root)
{
    resourceRoot() = root;
}

TfrmSplash::TfrmSplash(QWidget *AOwner)
    : QWidget(AOwner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(QString());
    setAccessibleName(QStringLiteral("Tarnvel"));
    // With this attribute, the close done by SplashTimer destroys the widget and runs the
    // destructor.
    setAttribute(Qt::WA_DeleteOnClose);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);

    // The label must exist before LoadSplashFromResource gives it the picture.
    FImage = new QLabel(this);
    FImage->setObjectName(QStringLiteral("FImage"));
    FImage->setAlignment(Qt::AlignCenter);

    // Loading first sets the window's size, which CenterOnBestMonitor needs for centring; a failed
    // load throws before the timer exists.
    LoadSplashFromResource();
    CenterOnBestMonitor();

    FTimer = new QTimer(this);
    FTimer->setObjectName(QStringLiteral("FTimer"));
    FTimer->setInterval(kShowFor);
    // A coarse timer may fire a twentieth early; two seconds are two seconds.
    FTimer->setTimerType(Qt::PreciseTimer);
    connect(FTimer, &QTimer::timeout, this, [this] { SplashTimer(); });
    FTimer->start();
}

TfrmSplash::~TfrmSplash()
{
    // Also when its owner goes first, before the timer has closed it.
    if (frmSplash == this)
        frmSplash = nullptr;
}

QScreen *TfrmSplash::GetBestMonitor() const
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    QList<QRect> monitors;
    for (const QScreen *screen : screens)
        monitors << screen->geometry();
    const int best = SplashRules::bestMonitor(QCursor::pos(), monitors);
    // The index is -1 only when the screen list is empty.
    return best >= 0 ? screens.at(best) : QGuiApplication::primaryScreen();
}

QString TfrmSplash::PickSplashResourceName() const
{
    const QScreen *screen = GetBestMonitor();
    // With no screen, QSize() is -1 by -1, which halves to 0 by 0, so the smallest picture is
    // chosen.
    return SplashRules::pickResourceName(screen ? screen->availableGeometry().size() : QSize());
}

void TfrmSplash::LoadSplashFromResource()
{
    const QString name = PickSplashResourceName();
    // With the default root the path is ":/" followed by the picture's name.
    QImageReader reader(resourceRoot() + name, "png");
    const QImage picture = reader.read();
    if (picture.isNull())
        throw TarnvelError(
            QStringLiteral("Nie można wczytać obrazu %1: %2").arg(name, reader.errorString()));
    FImage->setPixmap(QPixmap::fromImage(picture));
    setFixedSize(picture.size());
    FImage->setGeometry(rect());
}

void TfrmSplash::CenterOnBestMonitor()
{
    QScreen *screen = GetBestMonitor();
    if (!screen)
        return;
    // The screen first: one with another scale would otherwise measure the window wrongly.
    setScreen(screen);
    move(SplashRules::centredTopLeft(screen->availableGeometry(), size()));
}

void TfrmSplash::SplashTimer()
{
    // Stopping first makes the repeating timer fire only once.
    FTimer->stop();
    close();
}

void TfrmSplash::closeEvent(QCloseEvent *event)
{
    if (frmSplash == this)
        frmSplash = nullptr;
    QWidget::closeEvent(event);
}
