#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Apache's WebDAV module on 127.0.0.1, on a free port, from a configuration of its own in a
// temporary folder: one user with Basic authentication, and a folder /dav/ it may write in. The
// server runs while the object lives.
class WebDavServer {
public:
    WebDavServer(const QString &user, const QString &password);
    ~WebDavServer();
    WebDavServer(const WebDavServer &) = delete;
    WebDavServer &operator=(const WebDavServer &) = delete;

    // False when Apache did not come up; errorLog() says why.
    bool isRunning() const { return m_running; }
    QString errorLog() const;
    // "http://127.0.0.1:<port>/dav<path>"
    QString url(const QString &path) const;
    // Where the files under /dav/ are kept.
    QString folder() const;

private:
    bool start();

    QTemporaryDir m_root;
    quint16 m_port = 0;
    QProcess m_apache;
    bool m_running = false;
};
