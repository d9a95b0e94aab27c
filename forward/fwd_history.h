#pragma once
// The forward history of one message: every attempt to forward it by e-mail, with its time,
// sender, recipients and outcome, as read when the dialog was opened.

#include "storage/ForwardLog.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QTableWidget;

class Tfm_fwd_history : public QDialog
{
public:
    explicit Tfm_fwd_history(QWidget *parent = nullptr);

    void FormCreate();
    void FormShow();
    void FormResize();
    void FormClose();

    QVector<Tfwd_rec> fwd_rec;
    QString fwd_temat; // subject of the message shown
    QString fwd_from;  // its sender

    QWidget *Panel1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *ed_subj = nullptr;
    QLineEdit *ed_from = nullptr;
    QTableWidget *sg1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};

// Opens the history of msg_id modally over owner. A message never forwarded shows nothing
// and gives false. A database error is raised before any window appears.
bool showfwdhistory(QWidget *owner, SqlDb &db, const QString &msg_id, const QString &subj_edo,
                    const QString &from_edo);
