#pragma once
// The About dialog: the program's logo, name and exact version with its build date, where to
// get help and updates, the publisher, the legal documents, and a version report for support
// requests copied to the clipboard.

#include <QDialog>

class LinkLabel;
class QFrame;
class QLabel;
class QPushButton;
class QTimer;

class TFormAbout : public QDialog
{
public:
    explicit TFormAbout(QWidget *AOwner);

    // Shows the dialog modally over AOwner and frees it when it closes.
    static void ShowAbout(QWidget *AOwner);

    void FormCreate();
    void ButtonCopyVersionClick();
    void TimerCopyFeedbackTimer();
    void LabelDocsClick();
    void LabelEmailClick();
    void LabelUpdateClick();
    void LabelWebsiteClick();
    void LinkLabelLegalLinkClick(const QString &Link);

    QLabel *ImageLogo = nullptr;
    QLabel *LabelProductName = nullptr;
    QLabel *LabelTagline = nullptr;
    QLabel *LabelVersion = nullptr;
    QLabel *LabelBuildInfo = nullptr;
    QPushButton *ButtonCopyVersion = nullptr;
    QFrame *ShapeSep1 = nullptr;
    QLabel *LabelSupportHeader = nullptr;
    LinkLabel *LabelDocs = nullptr;
    LinkLabel *LabelEmail = nullptr;
    LinkLabel *LabelUpdate = nullptr;
    QFrame *ShapeSep2 = nullptr;
    QLabel *LabelPublisherHeader = nullptr;
    QLabel *LabelPublisherName = nullptr;
    QLabel *LabelPublisherORA = nullptr;
    LinkLabel *LabelWebsite = nullptr;
    QFrame *ShapeSep3 = nullptr;
    QLabel *LabelFooter = nullptr;
    // The two legal documents, side by side: each link is a Tab stop of its own.
    QWidget *LinkLabelLegal = nullptr;
    QPushButton *ButtonClose = nullptr;
    QTimer *TimerCopyFeedback = nullptr;

    QString FOriginalCopyCaption;

    // Where the logo and the version record are read (":/ABOUT_LOGO" and ":/VERSION" in the
    // program); tests point them elsewhere to take them away. An empty path restores them.
    static void setLogoResource(const QString &path);
    static void setVersionResource(const QString &path);

private:
    void buildLayout();
    void LoadLogo();
    QString GetVersionText() const;
    QString GetBuildInfo() const;
    void OpenLink(const QString &address);
};
