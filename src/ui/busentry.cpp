/*
 * Connects the bus signals to the window: activation brings it forward, offered bookmarks are
 * added one at a time in list order, and refusals go to standard error and a message box. The
 * window is the context object of each connection, so the connections end with it and the captured
 * reference is not used afterwards.
 */
#include "ui/busentry.h"

#include "app/busservice.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QTextStream>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString RefusalBoxName = u"refusedLinks"_s;

void bringToFront(Main &window)
{
    // Clears only the minimized bit, so a maximized window comes back maximized.
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

void tellRefusal(Main &window, const QString &message)
{
    QTextStream(stderr) << message << '\n';
    // The box stays a child of the window after being closed and is found again by name, so
    // several refusals share one box showing the latest message.
    auto *box = window.findChild<QMessageBox *>(RefusalBoxName);
    if (!box) {
        box = new QMessageBox(QMessageBox::Warning, QApplication::applicationName(), {}, QMessageBox::Ok, &window);
        box->setObjectName(RefusalBoxName);
        box->setWindowModality(Qt::NonModal);
        // Any web page can write a link: its text is never read as markup.
        box->setTextFormat(Qt::PlainText);
    }
    box->setText(message);
    box->show();
    box->raise();
}

} // namespace

void connectBusToWindow(BusService &bus, Main &window)
{
    QObject::connect(&bus, &BusService::activationRequested, &window, [&window] { bringToFront(window); });
    QObject::connect(&bus, &BusService::bookmarksOffered, &window, [&window](const QList<OfferedBookmark> &bookmarks) {
        for (const OfferedBookmark &bookmark : bookmarks) {
            IntakeFields known;
            known.title = bookmark.title;
            window.addBookmark(bookmark.address, known);
        }
    });
    QObject::connect(
        &bus, &BusService::refused, &window, [&window](const QString &message) { tellRefusal(window, message); });
}
