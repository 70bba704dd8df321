/*
 * Keeps numbered pages in a widget stack behind one empty panel, so page 0 is widget 1, and a
 * value without a page shows index 0.
 */
#include "ui/pagepanel.h"

PagePanel::PagePanel(QWidget *parent)
    : QStackedWidget(parent)
{
    addWidget(new QWidget(this)); // shown while the value names no page
}

int PagePanel::addPage(QWidget *page)
{
    addWidget(page ? page : new QWidget(this));
    return pageCount() - 1;
}

QWidget *PagePanel::page(int number) const
{
    return number >= 0 && number < pageCount() ? widget(number + 1) : nullptr;
}

void PagePanel::setValue(int value)
{
    m_value = value;
    setCurrentIndex(page(value) ? value + 1 : 0);
}
