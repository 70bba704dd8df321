/*
 * Runs a private Apache for tests, from launch to shutdown, out of one temporary folder. The
 * constructor creates the folders, the password file and the configuration, and start() then
 * launches the process and polls its port until a connection succeeds, the process ends or the
 * time is up. The order matters: the port must be known before the configuration that names it is
 * written, and the files must be in place before Apache reads them.
 */
#include "support/webdavserver.h"

#include "support/eventwait.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr char ModuleFolder[] = "/usr/lib/apache2/modules";
constexpr int StartWaitMs = 15'000;

// Listening on port 0 lets the system pick an unused port. The probe closes on return, which frees
// the number for Apache to bind.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

void writeFile(const QString &path, const QByteArray &content, QFile::Permissions permissions)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    file.close();
    file.setPermissions(permissions);
}

// Apache's "{SHA}" form of a password file line.
QByteArray passwordLine(const QString &user, const QString &password)
{
    // The raw 20-byte digest is encoded as Base64, not as hex, which gives 28 characters after the
    // mark.
    return user.toUtf8() + ":{SHA}" + QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha1).toBase64()
        + '\n';
}

// %1: the private folder, %2: the port, %3: the modules, %4: the user to run as.
constexpr char ConfigurationTemplate[] = R"(%3%4
ServerRoot "%1"
ServerName 127.0.0.1
Listen 127.0.0.1:%2
PidFile "%1/apache.pid"
ErrorLog "%1/error.log"
LogLevel warn
Mutex file:%1 default
TypesConfig /dev/null
StartServers 1
MinSpareServers 1
MaxSpareServers 2
DocumentRoot "%1/www"
DavLockDB "%1/lock/DavLock"
<Directory "%1/www">
  Dav On
  AuthType Basic
  AuthName "Pellux test"
  AuthUserFile "%1/users"
  Require valid-user
</Directory>
)";

QByteArray configuration(const QString &root, quint16 port)
{
    // Each name becomes one line: "mime" gives "LoadModule mime_module
    // /usr/lib/apache2/modules/mod_mime.so". These lines open the configuration, because Apache
    // knows a module's directives only after loading it.
    QString modules;
    for (const char *module : { "mpm_prefork", "authn_core", "authn_file", "authz_core", "authz_user", "auth_basic",
             "dav", "dav_fs", "mime" })
        modules
            += u"LoadModule %1_module %2/mod_%1.so\n"_s.arg(QLatin1StringView(module), QLatin1StringView(ModuleFolder));
    // Run as root (a container), Apache gives up root for an unprivileged user; as anyone else it
    // stays who it is.
    const QString user = ::geteuid() == 0 ? u"User www-data\nGroup www-data"_s : QString();
    // One arg() call with four strings replaces the markers in a single pass, so a "%2" inside the
    // folder's path would stay as it is.
    return QString::fromLatin1(ConfigurationTemplate).arg(root, QString::number(port), modules, user).toUtf8();
}

} // namespace

WebDavServer::WebDavServer(const QString &user, const QString &password)
{
    const QString root = m_root.path();
    QDir(root).mkpath(u"www/dav"_s);
    QDir(root).mkpath(u"lock"_s);
    // The server's own user must reach its files when it gave up root.
    const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::ExeOther;
    // Apache may run as a different user from the one that creates these folders, and it has to
    // create files and locks in them.
    const auto shared = open | QFile::WriteGroup | QFile::WriteOther;
    QFile::setPermissions(root, open);
    for (const QString &folder : { u"www"_s, u"www/dav"_s, u"lock"_s })
        QFile::setPermissions(root + u'/' + folder, shared);
    writeFile(root + u"/users"_s, passwordLine(user, password), open);
    m_port = freePort();
    writeFile(root + u"/apache.conf"_s, configuration(root, m_port), open);
    m_running = start();
}

WebDavServer::~WebDavServer()
{
    if (m_apache.state() == QProcess::NotRunning)
        return;
    m_apache.terminate();
    if (!m_apache.waitForFinished(10'000))
        m_apache.kill();
    // Returns at once if Apache has already finished. After a kill it waits for the process to go,
    // before the members, and with them the temporary folder, are destroyed.
    m_apache.waitForFinished();
}

bool WebDavServer::start()
{
    // Errors that Apache prints before it opens its own log appear in the test's output.
    m_apache.setProcessChannelMode(QProcess::ForwardedChannels);
    // Apache stops its workers by signalling its whole process group, which would hold the test.
    m_apache.setChildProcessModifier([] { ::setsid(); });
    // Without FOREGROUND Apache would detach itself, and QProcess would see its child exit while
    // the server went on.
    m_apache.start(u"/usr/sbin/apache2"_s, { u"-f"_s, m_root.path() + u"/apache.conf"_s, u"-DFOREGROUND"_s });
    if (!m_apache.waitForStarted())
        return false;
    return waitUntil(
               [this] {
                   // An early exit ends the wait at once; the state check after the wait then
                   // makes the result false.
                   if (m_apache.state() == QProcess::NotRunning)
                       return true;
                   QTcpSocket socket;
                   socket.connectToHost(QHostAddress::LocalHost, m_port);
                   return socket.waitForConnected(100);
               },
               StartWaitMs)
        && m_apache.state() == QProcess::Running;
}

QString WebDavServer::errorLog() const
{
    QFile log(m_root.path() + u"/error.log"_s);
    log.open(QIODevice::ReadOnly);
    return QString::fromUtf8(log.readAll());
}

QString WebDavServer::url(const QString &path) const
{
    // The path goes in last, so an escape in it such as %20 is not taken for a marker by a later
    // arg().
    return u"http://127.0.0.1:%1/dav%2"_s.arg(m_port).arg(path);
}

QString WebDavServer::folder() const
{
    return m_root.path() + u"/www/dav"_s;
}
