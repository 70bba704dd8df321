#pragma once

#include <QColor>
#include <QDialog>
#include <QList>
#include <QStringList>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;

// The sheet that lists the top-level collections of a bookmark file, each in a checked row, and
// asks which of them to import. It only records the choice: the import belongs to whoever listens
// to importChosen. It deletes itself once closed.
class Collections : public QDialog {
    Q_OBJECT

public:
    static constexpr QSize Size { 300, 337 };
    static constexpr int RowHeight = 18;
    // Tall enough to show every row without scrolling (2 pixels of frame with no rows).
    static constexpr int listHeight(int rows) { return (rows - 1) * RowHeight + 20; }
    // The background of even rows that are not selected.
    static QColor stripe() { return QColor(237, 243, 254); }

    // A window-modal sheet over parent, with one checked row per title.
    Collections(const QStringList &titles, QWidget *parent);

    // Per row, whether its box is checked.
    QList<bool> checked() const;

    QListWidget *Collist() const { return m_collist; }
    QCheckBox *CheckBox1() const { return m_toggle; }
    QPushButton *pCancel() const { return m_cancel; }
    QPushButton *pImport() const { return m_import; }

signals:
    // Import was pressed; the sheet closes right after the listeners return.
    void importChosen();

private:
    void CheckBox1_Action(bool checked);
    void pImport_Action();

    QLabel *m_caption;
    QListWidget *m_collist;
    QCheckBox *m_toggle;
    QPushButton *m_cancel;
    QPushButton *m_import;
};
