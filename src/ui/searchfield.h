#pragma once

#include <QLineEdit>

class QActionGroup;
class QMenu;

// The toolbar's search field: placeholder text, a clear button and a scope menu of checkable
// items behind the magnifier at its left.
class SearchField : public QLineEdit {
    Q_OBJECT

public:
    static constexpr int Width = 150;

    explicit SearchField(QWidget *parent = nullptr);

    // Replaces the scope menu with these items, the first one checked.
    void setScopes(const QStringList &scopes);
    QMenu *scopeMenu() const { return m_menu; }
    QString checkedScope() const;

signals:
    void scopeChosen(const QString &scope);
    // The field got the keyboard focus: typing is about to begin.
    void focused();
    // Escape emptied the field: the user is done searching.
    void cancelled();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QMenu *m_menu;
    QActionGroup *m_scopes;
};
