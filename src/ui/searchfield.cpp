/*
 * Extends a line edit with a leading icon that opens a menu of search scopes, and reports focus,
 * Escape and scope choices as signals. The menu owns the scope items, while the action group keeps
 * one of them ticked and passes on the user's choice. Searching itself is left to whoever receives
 * the signals.
 */
#include "ui/searchfield.h"

#include "ui/drawing.h"

#include <QAction>
#include <QKeyEvent>
#include <QActionGroup>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace {

// A magnifier with a small arrow beside it, telling that a menu opens.
QIcon magnifierIcon()
{
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The coordinates below are those of a 16 by 16 icon, doubled to fill the 32 pixel image.
    p.scale(2, 2);
    p.setPen(QPen(QColor(90, 90, 90), 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(2, 3, 7.5, 7.5));
    p.setPen(QPen(QColor(90, 90, 90), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8.6, 9.6), QPointF(11.2, 12.2));
    QPainterPath arrow;
    arrow.moveTo(11.5, 5);
    arrow.lineTo(15.5, 5);
    arrow.lineTo(13.5, 7.5);
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 90, 90));
    p.drawPath(arrow);
    p.end();
    return QIcon(QPixmap::fromImage(image));
}

} // namespace

SearchField::SearchField(QWidget *parent)
    : QLineEdit(parent)
    , m_menu(new QMenu(this))
    , m_scopes(new QActionGroup(this))
{
    setPlaceholderText(QStringLiteral("Search"));
    setClearButtonEnabled(true);
    setFixedWidth(Width);
    m_menu->setFont(Drawing::systemFont(11));
    QAction *scope = addAction(magnifierIcon(), QLineEdit::LeadingPosition);
    scope->setToolTip(QStringLiteral("Search in"));
    connect(scope, &QAction::triggered, this, [this] { m_menu->popup(mapToGlobal(QPoint(0, height()))); });
    connect(m_scopes, &QActionGroup::triggered, this, [this](QAction *action) { emit scopeChosen(action->text()); });
}

void SearchField::setScopes(const QStringList &scopes)
{
    // The group lets go of the old items before clear deletes them.
    for (QAction *action : m_scopes->actions())
        m_scopes->removeAction(action);
    m_menu->clear();
    for (const QString &text : scopes) {
        QAction *action = m_menu->addAction(text);
        action->setCheckable(true);
        m_scopes->addAction(action);
    }
    // Ticking by code does not emit triggered, so scopeChosen stays silent here; an empty list
    // leaves no scope ticked.
    if (!m_scopes->actions().isEmpty())
        m_scopes->actions().constFirst()->setChecked(true);
}

QString SearchField::checkedScope() const
{
    const QAction *checked = m_scopes->checkedAction();
    return checked ? checked->text() : QString();
}

void SearchField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    emit focused();
}

void SearchField::keyPressEvent(QKeyEvent *event)
{
    // Only a bare Escape is taken; with a modifier, such as Shift, it goes to the line edit like
    // other keys.
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    clear();
    emit cancelled();
}
