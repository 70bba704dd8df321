#pragma once

#include <QStackedWidget>

// A panel of pages of which at most one shows. Its value is the page shown; a value that names no
// page (−1, or one past the last page) shows an empty panel and is kept as it was set.
class PagePanel : public QStackedWidget {
    Q_OBJECT

public:
    explicit PagePanel(QWidget *parent = nullptr);

    // Adds a page at the end; without a widget the page is empty. Returns the page's number.
    int addPage(QWidget *page = nullptr);
    int pageCount() const { return count() - 1; }
    QWidget *page(int number) const;

    int value() const { return m_value; }
    void setValue(int value);

private:
    int m_value = -1;
};
