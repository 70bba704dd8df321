/*
 * Builds a dialog for one bookmark and carries values between its controls and a BookmarkDetails.
 * The constructor lays out the tab pages and then the tools; after that showBookmark() fills the
 * editable fields and showStatus() the results of fetching, which can be repeated without
 * disturbing edits. Nothing is stored from here: saving and stepping leave as signals for the
 * owner to act on. When the window is reused, ClearControls() must come before showBookmark(), and
 * since it also empties the window title, the owner has to set EditTitle again before Save does
 * anything.
 */
#include "ui/details.h"

#include "app/additions.h"
#include "listing/bookmarkcolumns.h"
#include "store/bookmarkstore.h"
#include "ui/anchoredarea.h"
#include "ui/canvas.h"
#include "ui/drawing.h"
#include "ui/linklabel.h"
#include "ui/quitter.h"
#include "ui/resources.h"
#include "ui/toolbutton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

const QString Details::EditTitle = u"Edit Bookmark"_s;

namespace {

// What the value labels "Created:", "Modified:", "Last Visited:" and "Visits:" show, as the list's
// columns show it; "Modified:" is when the page was last fetched.
const QList<int> HistoryColumns { BookmarkColumns::DateCreated, BookmarkColumns::LastUpdate,
    BookmarkColumns::LastVisit, BookmarkColumns::Visits };

constexpr Qt::Edges TopWide = Qt::TopEdge | Qt::LeftEdge | Qt::RightEdge;
constexpr Qt::Edges AllEdges = TopWide | Qt::BottomEdge;
constexpr Qt::Edges BottomLeft = Qt::BottomEdge | Qt::LeftEdge;
constexpr Qt::Edges BottomRight = Qt::BottomEdge | Qt::RightEdge;
constexpr Qt::Edges BottomWide = Qt::BottomEdge | Qt::LeftEdge | Qt::RightEdge;

// Controls on the tab pages stand at fixed positions with no layout. For a label handed to
// AnchoredArea::place() afterwards, rect can be empty, since its position is given there.
QLabel *label(const QString &text, const QRect &rect, QWidget *parent, int pixelSize = 11)
{
    auto *caption = new QLabel(text, parent);
    caption->setFont(Drawing::systemFont(pixelSize));
    caption->setGeometry(rect);
    return caption;
}

void setTextColor(QWidget *widget, const QColor &color)
{
    // Starts from the widget's own palette so that its other colours stay. Both roles are set
    // because a label draws its text with WindowText and an entry field with Text.
    QPalette colors = widget->palette();
    colors.setColor(QPalette::WindowText, color);
    colors.setColor(QPalette::Text, color);
    widget->setPalette(colors);
}

QLabel *blueLink(const QString &text, const QRect &rect, QWidget *parent)
{
    QLabel *link = label(text, rect, parent);
    // Changes a copy of the label's font, which keeps the size label() gave it.
    QFont underlined = link->font();
    underlined.setUnderline(true);
    link->setFont(underlined);
    setTextColor(link, Qt::blue);
    return link;
}

QFrame *separator(const QRect &rect, QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(rect);
    return line;
}

// The text of a field with several lines, its line breaks as the system writes them: CR.
QString fieldText(const QPlainTextEdit *field)
{
    // toPlainText() returns a copy, so the replacement leaves the field itself alone: "a\nb" is
    // handed on as "a\rb".
    return field->toPlainText().replace(u'\n', u'\r');
}

QPlainTextEdit *textField(const QRect &rect, QWidget *parent)
{
    auto *field = new QPlainTextEdit(parent);
    field->setGeometry(rect);
    // Tab moves to the next control and is not typed into the text.
    field->setTabChangesFocus(true);
    // A long address may have no spaces; it then breaks inside the word and does not run out of
    // the field.
    field->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return field;
}

// A small spinning wheel of twelve spokes, turning while it is on show.
class ProgressWheel : public QWidget {
public:
    // The timer runs just between a show and a hide event, so this also tells whether the wheel is
    // really on screen. On a tab page that is not in front it is false, even after
    // setVisible(true).
    bool isTurning() const { return m_timer.isActive(); }

    explicit ProgressWheel(QWidget *parent)
        : QWidget(parent)
    {
        // Twelve steps of 80 ms make one turn in 960 ms.
        m_timer.setInterval(80);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_step = (m_step + 1) % 12;
            update();
        });
    }

protected:
    void showEvent(QShowEvent *) override { m_timer.start(); }
    void hideEvent(QHideEvent *) override { m_timer.stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // With the origin in the centre, each spoke is the same upward line; the 30 degree turn
        // after it brings the next into place, and twelve of them close the circle.
        painter.translate(width() / 2.0, height() / 2.0);
        const qreal radius = std::min(width(), height()) / 2.0;
        for (int spoke = 0; spoke < 12; ++spoke) {
            // Steps since this spoke was the leading one; adding 12 keeps the result from going
            // negative. With m_step 2, spoke 5 has age (2 - 5 + 12) % 12 = 9 and alpha 255 - 9 *
            // 18 = 93. The leading spoke is opaque and the oldest, age 11, still has alpha 57.
            const int age = (m_step - spoke + 12) % 12;
            painter.setPen(QPen(QColor(80, 80, 80, 255 - age * 18), radius / 4, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.9));
            painter.rotate(30);
        }
    }

private:
    QTimer m_timer;
    int m_step = 0;
};

} // namespace

Details::Details(QWidget *parent)
    : QDialog(parent)
{
    // Anything but EditTitle keeps Save inactive, so a new window cannot save until its owner sets
    // that title.
    setWindowTitle(u" "_s);
    setModal(true);
    // Closing deletes the dialog, and so does Cancel through reject(). It must therefore be
    // created with new, and a plain pointer to it is invalid afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(Size);
    setMinimumSize(64, 64);
    setMaximumSize(1200, 800);
    Additions::quitOnCtrlQ(this);

    // The rectangles given to place() are measured in a window of the design size: the divider,
    // for one, is 490 wide, just as Size is.
    auto *area = new AnchoredArea(Size, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(area);

    area->place(label(u"Title:"_s, {}, area), QRect(16, 15, 42, 16), Qt::TopEdge | Qt::LeftEdge);
    m_title = new QLineEdit(area);
    // Object names are more than labels for debugging: the views in controlstate.cpp report them
    // as name(), and StaticText42 is looked up by its name below.
    m_title->setObjectName(u"BMTitle"_s);
    area->place(m_title, QRect(62, 12, 400, 22), TopWide);

    m_tabs = new QTabWidget(area);
    m_tabs->setObjectName(u"TabPanel1"_s);
    // The build functions return pages without a parent and set the member pointers as they go;
    // addTab() then takes ownership of the page.
    m_tabs->addTab(buildGeneral(), u"General"_s);
    m_tabs->addTab(buildWebsite(), u"Website"_s);
    m_tabs->addTab(new QWidget, u"Domain"_s);
    m_tabs->addTab(buildServer(), u"Server"_s);
    m_tabs->addTab(buildSettings(), u"Settings"_s);
    area->place(m_tabs, QRect(8, 42, 474, 298), AllEdges);

    auto *divider = new Canvas(area);
    divider->setObjectName(u"Canvas1"_s);
    divider->setBackdrop(Resources::picture(Resources::Divider));
    divider->setFit(Canvas::Fit::Stretch);
    area->place(divider, QRect(0, 344, 490, 12), BottomWide);

    m_lock = new QCheckBox(u"Lock Entry"_s, area);
    m_lock->setObjectName(u"CheckBox3"_s);
    m_lock->setFont(Drawing::systemFont(11));
    area->place(m_lock, QRect(196, 362, 100, 19), BottomLeft);
    // A title typed by hand is kept when the page is fetched again, unless the lock is cleared.
    connect(m_title, &QLineEdit::textEdited, m_lock, [this] { m_lock->setChecked(true); });

    auto *cancel = new QPushButton(u"Cancel"_s, area);
    cancel->setObjectName(u"PushButton2"_s);
    // Push buttons in a dialog are auto-default. Left so, Cancel would take over the Return key
    // from Save whenever it had the focus.
    cancel->setAutoDefault(false);
    area->place(cancel, QRect(306, 358, 84, 26), BottomRight);
    auto *save = new QPushButton(u"Save"_s, area);
    save->setObjectName(u"PushButton1"_s);
    save->setDefault(true);
    area->place(save, QRect(396, 358, 84, 26), BottomRight);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &Details::PushButton1_Action);

    // Beyond the right edge: seen only when the window is made wider.
    QLabel *hint = label(u"Drop image in well to replace favicon"_s + QString(28, u' '), {}, area);
    hint->setEnabled(false);
    // The colour is set for all palette groups, the disabled one included, so this grey shows
    // although the label is disabled.
    setTextColor(hint, QColor(154, 154, 154));
    area->place(hint, QRect(531, 362, 260, 16), BottomLeft);

    // Must come after the area is created, because CreateTools() looks it up among the children.
    CreateTools();
}

QWidget *Details::buildGeneral()
{
    auto *page = new QWidget;
    label(u"Address:"_s, QRect(10, 10, 56, 16), page);
    m_address = textField(QRect(58, 8, 400, 40), page);
    m_address->setObjectName(u"BMAddress"_s);
    separator(QRect(10, 56, 448, 2), page);

    label(u"Category:"_s, QRect(10, 68, 64, 16), page);
    m_category = new QComboBox(page);
    m_category->setObjectName(u"BMCategory"_s);
    m_category->setGeometry(76, 64, 110, 22);
    const QString captions[] = { u"Created:"_s, u"Modified:"_s, u"Last Visited:"_s, u"Visits:"_s, u"IP Address:"_s };
    const char *values[] = { "StaticText21", "StaticText36", "StaticText38", "StaticText40", "StaticText42" };
    // Rows are 18 apart: the fifth starts at 94 + 72 = 166 and ends at 182, just above the
    // separator at 186.
    for (int i = 0; i < 5; ++i) {
        label(captions[i], QRect(10, 94 + 18 * i, 80, 16), page);
        QLabel *value = label(QString(), QRect(92, 94 + 18 * i, 140, 16), page);
        value->setObjectName(QLatin1String(values[i]));
        // The first four values go into m_history in the order of HistoryColumns, and showStatus()
        // pairs the two by position. Captions, object names and HistoryColumns must be reordered
        // together.
        if (i < HistoryColumns.size())
            m_history.append(value);
    }
    // The fifth value is found by its name, which must match the last entry of values; otherwise
    // the pointer is null and ClearControls() fails on it.
    m_ipAddress = page->findChild<QLabel *>(u"StaticText42"_s);

    label(u"Favicon:"_s, QRect(250, 70, 52, 16), page);
    m_well = new QLabel(page);
    m_well->setObjectName(u"ImageWell1"_s);
    m_well->setFrameShape(QFrame::StyledPanel);
    m_well->setFrameShadow(QFrame::Sunken);
    m_well->setAlignment(Qt::AlignCenter);
    m_well->setGeometry(304, 64, 28, 28);
    auto *generic = new QCheckBox(u"Use generic"_s, page);
    generic->setObjectName(u"CheckBox1"_s);
    generic->setFont(Drawing::systemFont(11));
    generic->setGeometry(342, 69, 110, 18);
    m_faviconLink = new LinkLabel(u"Favicon Preferences"_s, QColor(5, 36, 255), page);
    m_faviconLink->setObjectName(u"StaticText50"_s);
    m_faviconLink->setGeometry(304, 100, m_faviconLink->sizeHint().width(), 16);
    connect(m_faviconLink, &LinkLabel::pressed, this, [this] { m_faviconLink->setColor(Qt::black); });
    connect(m_faviconLink, &LinkLabel::released, this, [this](bool inside) {
        // The request goes out only when the signal carries true, but the colour is restored
        // either way. A directly connected slot runs first, so the link stays black until that
        // slot returns.
        if (inside)
            emit faviconPreferencesRequested();
        m_faviconLink->setColor(QColor(0, 0, 255));
    });

    separator(QRect(10, 186, 448, 2), page);
    m_description = label(QString(), QRect(34, 196, 400, 55), page);
    m_description->setObjectName(u"BMDescription"_s);
    m_description->setWordWrap(true);
    m_description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // By default a label guesses the format and would render text that looks like HTML; here the
    // description is shown literally.
    m_description->setTextFormat(Qt::PlainText);
    setTextColor(m_description, QColor(95, 95, 95));
    return page;
}

QWidget *Details::buildWebsite()
{
    auto *page = new QWidget;
    auto *group = new QGroupBox(u"Authentication"_s, page);
    group->setObjectName(u"GroupBox1"_s);
    group->setGeometry(10, 8, 280, 86);
    // The group box is the parent, so these positions count from its corner, not from the page's.
    label(u"Login:"_s, QRect(12, 26, 70, 16), group);
    auto *login = new QLineEdit(group);
    login->setObjectName(u"EditField1"_s);
    login->setGeometry(86, 24, 150, 22);
    label(u"Password:"_s, QRect(12, 54, 70, 16), group);
    auto *password = new QLineEdit(group);
    password->setObjectName(u"EditField2"_s);
    password->setEchoMode(QLineEdit::Password);
    password->setGeometry(86, 52, 150, 22);

    QLabel *links = label(u"Links:"_s, QRect(12, 104, 40, 14), page, 10);
    setTextColor(links, QColor(63, 63, 63));
    blueLink(u"stylesheet"_s, QRect(54, 104, 70, 16), page);
    blueLink(u"javascript"_s, QRect(128, 104, 70, 16), page);

    label(u"Keywords:"_s, QRect(316, 8, 134, 16), page);
    m_keywords = new QListWidget(page);
    m_keywords->setObjectName(u"BMKeywords"_s);
    m_keywords->setFont(Drawing::systemFont(11));
    m_keywords->setGeometry(316, 26, 134, 236);
    return page;
}

QWidget *Details::buildServer()
{
    auto *page = new QWidget;
    label(u"Server is located in:"_s, QRect(10, 10, 200, 16), page);
    label(u"Server Status:"_s, QRect(10, 34, 90, 16), page);
    m_wheel = new ProgressWheel(page);
    m_wheel->setObjectName(u"ProgressWheel1"_s);
    m_wheel->setGeometry(102, 34, 16, 16);
    // The wheel and the status text start at the same point and take turns. Hiding it explicitly
    // keeps it from appearing along with its page before showStatus() asks for it.
    m_wheel->hide();
    m_serverStatus = label(QString(), QRect(102, 34, 350, 32), page);
    m_serverStatus->setObjectName(u"ServerStatus"_s);
    m_serverStatus->setWordWrap(true);
    m_serverStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_serverStatus->setTextFormat(Qt::PlainText);
    QLabel *notYet = label(u"Not implemented yet"_s, QRect(102, 54, 160, 16), page);
    setTextColor(notYet, QColor(99, 99, 99));
    notYet->hide();
    return page;
}

QWidget *Details::buildSettings()
{
    auto *page = new QWidget;
    label(u"Note:"_s, QRect(10, 10, 60, 16), page);
    m_note = textField(QRect(10, 28, 425, 60), page);
    m_note->setObjectName(u"BMNote"_s);
    label(u"Rating"_s, QRect(10, 100, 60, 16), page);
    return page;
}

void Details::CreateTools()
{
    // The three lists run in parallel, one entry per tool. ToolRelay() acts on the caption, so a
    // changed caption needs the same change there.
    ToolbarText = { u"Previous"_s, u"Next"_s };
    ToolbarIcons = { Resources::GoBacksmall, Resources::GoForwardsmall };
    ToolbarAdjust = { 0, 0 };

    auto *area = findChild<AnchoredArea *>();
    int widths = 0;
    for (int i = 0; i < ToolbarText.size(); ++i) {
        auto *tool = new ToolButton(ToolbarText[i], Resources::picture(ToolbarIcons[i]), ToolbarAdjust[i], ToolButton::FontSize, area);
        const int width = ToolButton::widthFor(ToolbarText[i]);
        // Tools stand side by side with gaps of 13 after a margin of 10: if the first is 40 wide,
        // the second starts at 10 + 40 + 13 = 63. The top is 394 - 0 - 32 = 362, the value of
        // ToolTop.
        const QRect place(10 + widths + 13 * i, Size.height() - ToolbarAdjust[i] - 32, width, ToolButton::Height);
        area->place(tool, place, BottomLeft);
        widths += width;
        // ToolRelay() and toolbar() count from 1. The lambda captures this copy, so each tool
        // keeps its own number.
        const int element = i + 1;
        connect(tool, &ToolButton::released, this, [this, element] { ToolRelay(element); });
        tool->show();
        m_toolbar.append(tool);
    }
}

void Details::ClearControls()
{
    // This also switches Save off, since PushButton1_Action() compares the title with EditTitle.
    setWindowTitle(QString());
    m_title->clear();
    m_address->clear();
    m_note->clear();
    m_description->clear();
    // Needed because showBookmark() appends its keywords; without it those of the previous
    // bookmark would stay. The Category pop-up is left out here, as setCategories() empties it
    // itself.
    m_keywords->clear();
    m_lock->setChecked(false);
    for (QLabel *value : std::as_const(m_history))
        value->clear();
    m_ipAddress->clear();
    m_serverStatus->clear();
    m_well->clear();
    m_wheel->hide();
    for (ToolButton *tool : std::as_const(m_toolbar))
        tool->setEnabled(true);
    m_title->setFocus();
}

void Details::showBookmark(const BookmarkDetails &bookmark, const QStringList &keywords)
{
    // setText() does not emit textEdited, so filling in the title does not tick "Lock Entry"; the
    // box gets the bookmark's own flag below.
    m_title->setText(bookmark.title);
    m_address->setPlainText(bookmark.address);
    m_note->setPlainText(bookmark.note);
    m_description->setText(bookmark.description);
    m_keywords->addItems(keywords);
    m_lock->setChecked(bookmark.life.titleLocked);
}

void Details::showStatus(const BookmarkDetails &bookmark, const QImage &icon, bool fetching)
{
    for (int i = 0; i < m_history.size(); ++i)
        m_history[i]->setText(BookmarkColumns::cellText(HistoryColumns[i], bookmark, {}));
    m_ipAddress->setText(bookmark.ipAddress);
    // A null image becomes a null pixmap, which leaves the well empty.
    m_well->setPixmap(QPixmap::fromImage(icon));
    const QString health = BookmarkColumns::cellText(BookmarkColumns::Status, bookmark, {});
    // Without a health text the time is left out too, so no lone "(checked ...)" appears. Both
    // values go into one arg() call, so a "%2" within the health text would not be taken for a
    // placeholder.
    m_serverStatus->setText(health.isEmpty()
            ? QString()
            : u"%1 (checked %2)"_s.arg(health, BookmarkColumns::cellText(BookmarkColumns::LastUpdate, bookmark, {})));
    m_wheel->setVisible(fetching);
    m_serverStatus->setVisible(!fetching);
}

bool Details::statusWheelTurning() const
{
    // The cast holds because buildServer() puts nothing but a ProgressWheel into m_wheel; the
    // member is a plain QWidget since the class is local to this file.
    return static_cast<const ProgressWheel *>(m_wheel)->isTurning();
}

void Details::setCategories(const QStringList &tables, const QString &current)
{
    m_category->clear();
    m_category->addItems(tables);
    // Filling an empty pop-up chooses its first item by itself. indexOf() gives -1 for a category
    // that is not in the list, and setting that leaves nothing chosen instead of a wrong category.
    m_category->setCurrentIndex(int(tables.indexOf(current)));
}

void Details::ToolRelay(int index)
{
    // value() returns an empty string for an index out of range, which matches neither caption, so
    // nothing is emitted. Index 2 reads element 1, "Next", and asks for step 1.
    const QString caption = ToolbarText.value(index - 1);
    if (caption.compare(u"Previous"_s, Qt::CaseInsensitive) == 0)
        emit stepRequested(-1);
    else if (caption.compare(u"Next"_s, Qt::CaseInsensitive) == 0)
        emit stepRequested(1);
}

void Details::setStepsEnabled(bool previous, bool next)
{
    toolbar(1)->setEnabled(previous);
    toolbar(2)->setEnabled(next);
}

void Details::PushButton1_Action()
{
    // Read once, so the text checked for being empty is the same text that is sent.
    const QString address = fieldText(m_address);
    if (address.isEmpty()) {
        Additions::Alert(u"Address cannot be left empty."_s);
        return;
    }
    // Outside edit mode the click ends here without a message; the empty address is reported
    // before this, in any mode.
    if (windowTitle().compare(EditTitle, Qt::CaseInsensitive) != 0)
        return;
    emit saveRequested(m_title->text(), address, fieldText(m_note), m_lock->isChecked());
}
