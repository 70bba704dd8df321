#pragma once

#include <QDialog>
#include <QList>

class QCheckBox;

// The "View Options" sheet: a check box for each optional column of the bookmark list, in two
// columns. Save hands the choice on; Cancel changes nothing.
class Columns : public QDialog {
    Q_OBJECT

public:
    static constexpr QSize Size { 280, 376 };

    // shown: one flag per column caption, as BookmarkColumns keeps them.
    explicit Columns(const QList<bool> &shown, QWidget *parent = nullptr);

    // Where box i (1 to 14) stands: two columns of ten and four.
    static QPoint place(int i);

    // Element i of the boxes; element 0 is the template, never shown.
    QCheckBox *box(int i) const { return m_checkses.value(i); }
    // The flags of the last Save; empty before one.
    const QList<bool> &viewColumns() const { return ViewColumns; }

    void PushButton1_Action();

signals:
    void saved(const QList<bool> &shown);

private:
    QList<QCheckBox *> m_checkses;
    QList<bool> ViewColumns;
};
