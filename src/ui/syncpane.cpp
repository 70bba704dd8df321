/*
 * Edits a sync place in a form, and tests or stores it on request. Both buttons first pass through
 * keepPassword, and a failure there stops them before the place is used. What they then work with
 * is a fresh reading of the fields by place(). A test runs on its own thread and brings back,
 * besides its message, the conditional-writes flag that later readings of the place carry.
 */
#include "ui/syncpane.h"

#include "sync/openengine.h"
#include "sync/synccredentials.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::Literals::StringLiterals;

SyncPane::SyncPane(const pellux::sync::SyncPlace &place, Store store, QWidget *parent)
    : QWidget(parent)
    , m_store(std::move(store))
    , m_conditionalWrites(place.conditionalWrites)
{
    setObjectName(u"SyncPane"_s);
    // The controls start without a parent; adding their layouts to the pane's own layout hands
    // them to the pane, which then deletes them.
    m_location = new QLineEdit(place.location);
    m_location->setObjectName(u"SyncLocation"_s);
    m_location->setPlaceholderText(u"https://host/remote.php/dav/files/user/Pellux/ or a folder"_s);
    auto *choose = new QPushButton(u"Folder\u2026"_s);
    choose->setObjectName(u"SyncChooseFolder"_s);
    connect(choose, &QPushButton::clicked, this, &SyncPane::pickFolder);
    auto *where = new QHBoxLayout;
    where->addWidget(m_location, 1);
    where->addWidget(choose);

    m_user = new QLineEdit(place.user);
    m_user->setObjectName(u"SyncUser"_s);
    m_password = new QLineEdit;
    m_password->setObjectName(u"SyncPassword"_s);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(u"kept in the desktop's keyring"_s);
    m_interval = new QSpinBox;
    m_interval->setObjectName(u"SyncInterval"_s);
    // The range has to be set before the value: a spin box stops at 99 by default, so 120 minutes
    // would be cut to 99. Values outside 1 to 1440 are clamped, so a place with 0 shows, and is
    // read back, as 1.
    m_interval->setRange(1, 24 * 60);
    m_interval->setSuffix(u" minutes"_s);
    m_interval->setValue(place.intervalMinutes);

    auto *form = new QFormLayout;
    form->addRow(u"Server or folder:"_s, where);
    form->addRow(u"User:"_s, m_user);
    form->addRow(u"Password:"_s, m_password);
    form->addRow(u"Sync every:"_s, m_interval);

    m_test = new QPushButton(u"Test Connection"_s);
    m_test->setObjectName(u"SyncTest"_s);
    connect(m_test, &QPushButton::clicked, this, &SyncPane::testConnection);
    auto *use = new QPushButton(u"Sync Here"_s);
    use->setObjectName(u"SyncSave"_s);
    connect(use, &QPushButton::clicked, this, &SyncPane::save);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_test);
    buttons->addStretch();
    buttons->addWidget(use);

    m_result = new QLabel;
    m_result->setObjectName(u"SyncCheckResult"_s);
    m_result->setWordWrap(true);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    auto *about = new QLabel(u"A WebDAV address, or a folder that another program keeps in step between machines. "
                             "An empty place turns sync off."_s);
    about->setWordWrap(true);
    layout->addWidget(about);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addWidget(m_result);
    layout->addStretch();
}

pellux::sync::SyncPlace SyncPane::place() const
{
    // The flag has no control of its own; it comes from the constructor's place or a later test.
    // The password is left out, so it never reaches the store callback.
    return { m_location->text().trimmed(), m_user->text().trimmed(), m_interval->value(), m_conditionalWrites };
}

bool SyncPane::keepPassword()
{
    const pellux::sync::SyncPlace typed = place();
    // True means the caller may go on, not that something was stored. With a folder as the place,
    // a typed password is ignored and stays in the field.
    if (m_password->text().isEmpty() || !pellux::sync::isServerAddress(typed.location))
        return true;
    const QString problem
        = pellux::sync::SyncCredentials().store(QUrl(typed.location), typed.user, m_password->text());
    if (!problem.isEmpty()) {
        m_result->setText(u"The password could not be kept in the desktop's keyring (%1); put it in ~/.netrc "
                          "instead."_s.arg(problem));
        return false;
    }
    // With the field empty, the next call returns early, so testing and then saving writes to the
    // keyring once.
    m_password->clear();
    return true;
}

void SyncPane::save()
{
    if (!keepPassword())
        return;
    m_store(place());
    m_result->setText(place().isSet() ? u"Syncing with %1."_s.arg(place().location) : u"Sync is off."_s);
}

// The check may wait on the network: it runs on a thread of its own, and its answer is dropped when
// the pane has gone meanwhile.
void SyncPane::testConnection()
{
    if (!keepPassword())
        return;
    const pellux::sync::SyncPlace tested = place();
    // Shared by the worker and the handler, so the worker can still write its result after the
    // pane is gone. It needs no lock, as the handler reads it only once the thread has finished.
    auto found = std::make_shared<pellux::sync::PlaceCheck>();
    QThread *thread
        = QThread::create([tested, found] { *found = pellux::sync::checkSyncPlace(tested.location, tested.user); });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Having the pane as context runs this on the pane's thread, where widgets may be touched, and
    // drops the connection when the pane is destroyed.
    connect(thread, &QThread::finished, this, [this, found, tested] {
        m_test->setEnabled(true);
        // The location can be edited during the check; a flag found for one server must not be
        // attached to another. The message is shown either way.
        if (found->ok && tested.location == place().location)
            m_conditionalWrites = found->conditionalWrites;
        m_result->setText(found->text);
        emit checked(found->ok, found->text);
    });
    m_test->setEnabled(false);
    m_result->setText(u"Testing\u2026"_s);
    thread->start();
}

void SyncPane::pickFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(this, u"Sync Folder"_s, m_location->text());
    // Cancelling the dialog returns an empty string, which would otherwise wipe the location.
    if (!folder.isEmpty())
        m_location->setText(folder);
}
