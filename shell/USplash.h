#pragma once
// The splash screen: a borderless picture on the monitor the user works on, shown while the
// main window prepares the storage, and gone by itself after two seconds.

#include <QWidget>

class QLabel;
class QScreen;
class QTimer;

class TfrmSplash : public QWidget
{
public:
    // Sized, placed and timed; the caller shows it. Throws TarnvelError when the picture
    // cannot be loaded.
    explicit TfrmSplash(QWidget *AOwner);
    ~TfrmSplash() override;

    // The screen under the mouse cursor, else the nearest one, else the primary screen.
    QScreen *GetBestMonitor() const;
    QString PickSplashResourceName() const;
    void LoadSplashFromResource();
    void CenterOnBestMonitor();
    void SplashTimer();

    QLabel *FImage = nullptr;
    QTimer *FTimer = nullptr;

    // Where the pictures are looked up by name (":/" in the program); tests point it at a
    // folder of their own to take the pictures away.
    static void setResourceRoot(const QString &root);

protected:
    void closeEvent(QCloseEvent *event) override; // SplashClose
};

// The open splash screen; empty once it has closed.
extern TfrmSplash *frmSplash;
