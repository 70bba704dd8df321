/*
 * Reads, stores and deletes a sync password in the desktop's keyring through asynchronous
 * QtKeychain jobs made to look synchronous. Each operation builds a job under the same service and
 * key, then hands it to one shared runner that waits in a local event loop and turns the outcome
 * into a message.
 */
#include "sync/synccredentials.h"

#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

using namespace Qt::Literals::StringLiterals;

namespace pellux::sync {

namespace {

    // Part of how entries are found: with another name, passwords stored earlier would no longer
    // be read.
    const QString Service = u"Pellux"_s;

} // namespace

SyncCredentials::SyncCredentials(int timeoutMs)
    : m_timeoutMs(timeoutMs)
{
}

QString SyncCredentials::keyOf(const QUrl &server, const QString &user)
{
    // Scheme, host and port remain, so two paths on one server share a password while another port
    // has its own.
    const QUrl site
        = server.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    return user + u'@' + site.toString();
}

SyncCredentials::Lookup SyncCredentials::read(const QUrl &server, const QString &user) const
{
    auto *job = new QKeychain::ReadPasswordJob(Service);
    job->setKey(keyOf(server, user));
    Lookup lookup;
    lookup.error = run(job, [&](QKeychain::Job *done) {
        lookup.found = true;
        lookup.password = static_cast<QKeychain::ReadPasswordJob *>(done)->textData();
    });
    return lookup;
}

QString SyncCredentials::store(const QUrl &server, const QString &user, const QString &password) const
{
    auto *job = new QKeychain::WritePasswordJob(Service);
    job->setKey(keyOf(server, user));
    job->setTextData(password);
    return run(job);
}

QString SyncCredentials::forget(const QUrl &server, const QString &user) const
{
    auto *job = new QKeychain::DeletePasswordJob(Service);
    job->setKey(keyOf(server, user));
    return run(job); // nothing stored is nothing to forget
}

// Jobs answer through the event loop, so one is run in a loop of its own, bounded in time. The
// job deletes itself once done, also when that is after the time-out.
QString SyncCredentials::run(QKeychain::Job *job, const std::function<void(QKeychain::Job *)> &onSuccess) const
{
    // Without a usable keyring the job must fail rather than keep the password in plain text.
    job->setInsecureFallback(false);
    QEventLoop loop;
    // The time-out message stands unless the finished handler replaces it; 1500 ms reads as 1.5
    // seconds.
    QString error = u"The desktop's keyring did not answer within %1 seconds."_s.arg(m_timeoutMs / 1000.0);
    // The loop is the connection's context, so a job finishing after the time-out no longer calls
    // this handler, whose captured locals are gone by then.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *done) {
        const bool fine = done->error() == QKeychain::NoError || done->error() == QKeychain::EntryNotFound;
        error = fine ? QString()
                     : u"The desktop's keyring could not be used (%1); a password in ~/.netrc serves instead."_s.arg(
                         done->errorString());
        // A missing entry gives no error but skips the callback, which leaves found false in a
        // lookup.
        if (done->error() == QKeychain::NoError && onSuccess)
            onSuccess(done);
        loop.quit();
    });
    QTimer::singleShot(m_timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    loop.exec();
    return error;
}

} // namespace pellux::sync
