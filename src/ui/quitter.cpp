#include "ui/quitter.h"

#include <QApplication>
#include <QPointer>
#include <QShortcut>
#include <QWidget>

namespace Additions {

void Quitter()
{
    // Qt keeps no stacking order of windows: the modal one and the active one are in front, the
    // others follow in any order.
    QList<QPointer<QWidget>> windows { QApplication::activeModalWidget(), QApplication::activeWindow() };
    const QWidgetList topLevels = QApplication::topLevelWidgets();
    for (QWidget *window : topLevels)
        windows.append(window);
    for (const QPointer<QWidget> &window : std::as_const(windows)) {
        if (window && window->isVisible() && !window->close())
            return;
    }
    QCoreApplication::quit();
}

void quitOnCtrlQ(QWidget *window)
{
    auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), window);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, window, &Quitter);
}

} // namespace Additions
