/*
 * Builds the sheet from constants that derive the button and list positions from its size, then
 * fills the list with checked rows. The check marks in the list are the only record of the choice:
 * the toggle box rewrites them and checked reads them back. Import emits its signal before
 * closing, so a listener can call checked while the sheet still exists.
 */
#include "ui/collectionchooser.h"

#include "ui/quitter.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int Margin = 15;
constexpr int ListTop = 44;
constexpr int ListWidth = 272;
constexpr int ButtonHeight = 28;
constexpr int ButtonWidth = 68; // narrow enough to leave the toggle box its whole caption
// Buttons are placed from the right edge inwards: 300 - 15 - 68 puts Import at 217, and 217 - 6 -
// 68 puts Cancel at 143.
constexpr int ImportLeft = Collections::Size.width() - Margin - ButtonWidth;
constexpr int CancelLeft = ImportLeft - 6 - ButtonWidth;
constexpr int ButtonTop = Collections::Size.height() - Margin - ButtonHeight;
// A long list stops above the buttons and scrolls instead of running over them.
constexpr int MaximumListHeight = ButtonTop - 10 - ListTop;

// Rows of the fixed height, even unselected rows on the striped background.
class StripedRows : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Rows count from 0, so the first is striped. The stripe is filled before the base class
        // paints, which puts the check box and text on top of it.
        if (index.row() % 2 == 0 && !(option.state & QStyle::State_Selected))
            painter->fillRect(option.rect, Collections::stripe());
        QStyledItemDelegate::paint(painter, option, index);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Collections::listHeight counts on this exact height; a style's own row height would make
        // the list too tall or too short.
        return { QStyledItemDelegate::sizeHint(option, index).width(), Collections::RowHeight };
    }
};

} // namespace

Collections::Collections(const QStringList &titles, QWidget *parent)
    : QDialog(parent)
    , m_caption(new QLabel(u"The following collection were found.\nCheck the collections you want to import:"_s, this))
    , m_collist(new QListWidget(this))
    , m_toggle(new QCheckBox(u"Toggle selection"_s, this))
    , m_cancel(new QPushButton(u"Cancel"_s, this))
    , m_import(new QPushButton(u"Import"_s, this))
{
    setObjectName(u"Collections"_s);
    setWindowModality(Qt::WindowModal);
    setFixedSize(Size);
    // The sheet must be created with new, and pointers to it must not be used once it has finished
    // and control is back in the event loop.
    connect(this, &QDialog::finished, this, &QObject::deleteLater);
    Additions::quitOnCtrlQ(this);

    m_caption->setObjectName(u"StaticText1"_s);
    m_caption->setGeometry(Margin, 6, ListWidth, ListTop - 8);

    m_collist->setObjectName(u"Collist"_s);
    m_collist->setItemDelegate(new StripedRows(m_collist));
    // Allowed because the delegate gives the rows one height.
    m_collist->setUniformItemSizes(true);
    m_collist->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_collist->setLineWidth(1);
    for (const QString &title : titles) {
        auto *row = new QListWidgetItem(title, m_collist);
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        row->setCheckState(Qt::Checked);
    }
    // Five rows need 4 * 18 + 20 = 92 pixels. The limit is 240, so 13 rows (236) still fit and 14
    // (254) scroll.
    m_collist->setGeometry(Margin, ListTop, ListWidth, qMin(listHeight(int(titles.size())), MaximumListHeight));

    m_toggle->setObjectName(u"CheckBox1"_s);
    // Set before the signal is connected, so it matches the rows without running the handler.
    m_toggle->setChecked(true);
    m_toggle->setGeometry(Margin, ButtonTop, CancelLeft - 4 - Margin, ButtonHeight);
    connect(m_toggle, &QCheckBox::toggled, this, &Collections::CheckBox1_Action);

    m_cancel->setObjectName(u"pCancel"_s);
    // Otherwise Cancel would become the default button while focused, and Enter would press it
    // instead of Import.
    m_cancel->setAutoDefault(false);
    m_cancel->setGeometry(CancelLeft, ButtonTop, ButtonWidth, ButtonHeight);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    m_import->setObjectName(u"pImport"_s);
    m_import->setDefault(true);
    m_import->setGeometry(ImportLeft, ButtonTop, ButtonWidth, ButtonHeight);
    connect(m_import, &QPushButton::clicked, this, &Collections::pImport_Action);
}

// Entries follow the order of the titles given to the constructor, so an index fits both lists.
QList<bool> Collections::checked() const
{
    QList<bool> result;
    for (int row = 0; row < m_collist->count(); ++row)
        result.append(m_collist->item(row)->checkState() == Qt::Checked);
    return result;
}

void Collections::CheckBox1_Action(bool checked)
{
    // Overwrites individual choices. It works one way: changing a single row does not update the
    // toggle box.
    for (int row = 0; row < m_collist->count(); ++row)
        m_collist->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void Collections::pImport_Action()
{
    emit importChosen();
    accept();
}
