#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace QKeychain {
class Job;
}

namespace pellux::sync {

// The password of a sync server's user, kept in the desktop's keyring (the Secret Service) under
// the server and the user, and nowhere else. Each call waits for the keyring at most a bounded
// time, so a desktop without one gives a message, never a hang. A message never holds the password.
class SyncCredentials {
public:
    struct Lookup {
        bool found = false;
        QString password;
        QString error; // the keyring could not be asked; empty when it only holds no password
    };

    explicit SyncCredentials(int timeoutMs = 10'000);

    Lookup read(const QUrl &server, const QString &user) const;
    // Each gives an empty string on success, or what went wrong.
    QString store(const QUrl &server, const QString &user, const QString &password) const;
    QString forget(const QUrl &server, const QString &user) const;

private:
    static QString keyOf(const QUrl &server, const QString &user);
    // Runs a job to its end or the time-out: what went wrong, or an empty string (an entry not
    // found is no fault of the keyring's).
    QString run(QKeychain::Job *job, const std::function<void(QKeychain::Job *)> &onSuccess = {}) const;

    int m_timeoutMs;
};

} // namespace pellux::sync
