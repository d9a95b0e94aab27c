#pragma once
// A line of text that opens something when clicked, as a link on a web page does: link colour,
// a hand over it, and - unlike a plain label - a Tab stop that Enter or Space activates, so
// the keyboard and screen readers reach it too.

#include <QLabel>

class LinkLabel : public QLabel
{
    Q_OBJECT
public:
    // target is what the link opens; it is read out as the link's description.
    LinkLabel(const QString &text, const QString &target, QWidget *parent = nullptr);
    QString target() const { return m_target; }
    void setLinkColor(const QColor &color);

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_target;
    bool m_pressed = false;
};
