#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

// The sheet shown while dropped bookmarks are taken in: an indeterminate bar and the item at
// hand. "Stop processing" asks for the remaining items to be left out; "Cancel" and Ctrl+W only
// close the sheet while the intake runs on. Unlike the other sheets it ignores Ctrl+Q: quitting
// from here would leave the intake half done.
class Processing : public QDialog {
    Q_OBJECT

public:
    static constexpr QSize Size { 357, 133 };

    explicit Processing(QWidget *parent = nullptr);

    QProgressBar *progressBar() const { return m_bar; }
    void setCurrentItem(const QString &item);
    QString currentItem() const;

signals:
    void stopRequested();

private:
    QProgressBar *m_bar;
    QLabel *m_item;
};
