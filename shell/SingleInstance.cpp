#include "shell/SingleInstance.h"

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <cstdio>

#include "platform/Folders.h"
#include "platform/qt/LocalPath.h"

#include "generated/Version.h"

namespace {

constexpr const char* kBaseKey = "Tessaran " TESSARAN_VERSION;
// A socket path longer than this does not fit the address of a local socket.
constexpr int kMaxSocketPath = 100;
// A request is one short line; anything longer is not one of ours.
constexpr qint64 kMaxRequestLine = 64 * 1024;
// How long a later copy waits for the first one to take its request.
constexpr int kConnectMs = 2000;
constexpr int kAnswerMs = 5000;

}  // namespace

QString SingleInstanceKey(const std::string& userName) {
    QString key = QString::fromLatin1(kBaseKey);
    if (!userName.empty()) key += QLatin1Char('-') + QString::fromStdString(userName);
    for (QChar& c : key) {
        const bool safe =
            (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char('-');
        if (!safe) c = QLatin1Char('_');
    }
    return key;
}

QString SingleInstanceKeyForThisUser() {
    const uid_t uid = ::geteuid();
    if (const passwd* entry = ::getpwuid(uid); entry && entry->pw_name && *entry->pw_name)
        return SingleInstanceKey(entry->pw_name);
    return SingleInstanceKey("uid" + std::to_string(uid));
}

QString SingleInstanceServerName(const QString& key) {
    std::string reason;
    const std::optional<std::string> folder = platform::PrivateRuntimeFolder(&reason);
    if (!folder) {
        std::fprintf(stderr, "tessaran: no private folder for the single-instance socket (%s); running without it\n",
                     reason.c_str());
        return {};
    }
    const QString path = QFile::decodeName(QByteArray::fromStdString(*folder)) + QLatin1Char('/') + key;
    if (QFile::encodeName(path).size() > kMaxSocketPath) {
        std::fprintf(stderr, "tessaran: the socket path %s is too long; running without a single-instance socket\n",
                     QFile::encodeName(path).constData());
        return {};
    }
    return path;
}

QByteArray EncodeInstanceRequest(const InstanceRequest& request) {
    if (request.openPath.isEmpty()) return QByteArrayLiteral("SHOW\n");
    const std::string bytes = platform::qt::PathFromQString(request.openPath);
    return QByteArrayLiteral("OPEN ") + QByteArray::fromStdString(bytes).toPercentEncoding() + '\n';
}

std::optional<InstanceRequest> DecodeInstanceRequest(const QByteArray& line) {
    QByteArray text = line;
    while (text.endsWith('\n') || text.endsWith('\r')) text.chop(1);
    if (text == "SHOW") return InstanceRequest{};
    if (!text.startsWith("OPEN ")) return std::nullopt;
    const QByteArray path = QByteArray::fromPercentEncoding(text.mid(5));
    // The two copies need not share a working folder, and a path with a NUL
    // would name another file than it shows.
    if (!path.startsWith('/') || path.contains('\0')) return std::nullopt;
    return InstanceRequest{platform::qt::PathToQString(path.toStdString())};
}

bool PeerIsSameUser(const QLocalSocket& socket) {
    const int fd = static_cast<int>(socket.socketDescriptor());
    if (fd < 0) return false;
#if defined(SO_PEERCRED)
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    return credentials.uid == ::geteuid();
#else
    uid_t uid = 0;
    gid_t gid = 0;
    if (::getpeereid(fd, &uid, &gid) != 0) return false;
    return uid == ::geteuid();
#endif
}

SingleInstance::SingleInstance(QString serverName, QObject* parent, PeerCheck peerCheck)
    : QObject(parent), m_serverName(std::move(serverName)), m_peerCheck(std::move(peerCheck)) {}

SingleInstance::~SingleInstance() = default;

SingleInstance::Role SingleInstance::Claim(const InstanceRequest& request) {
    if (m_serverName.isEmpty()) return Role::Failed;
    if (Listen()) return Role::First;
    switch (HandOver(request)) {
    case Answer::Taken: return Role::HandedOver;
    case Answer::Foreign:
        // Someone else's program holds our name. It learns nothing from us;
        // this copy runs as the first one, without a socket, and says so.
        std::fprintf(stderr,
                     "tessaran: %s is held by a program of another user; this copy runs without a "
                     "single-instance socket\n",
                     QFile::encodeName(m_serverName).constData());
        return Role::Failed;
    case Answer::Nobody: break;
    }
    // Nobody answers: a socket left behind by a copy that ended abnormally.
    QLocalServer::removeServer(m_serverName);
    return Listen() ? Role::First : Role::Failed;
}

bool SingleInstance::Listen() {
    auto* server = new QLocalServer(this);
    // Bound in place: with access options Qt binds elsewhere and renames the
    // socket over the path, which would push aside a copy that is running.
    // Who may connect is decided by the peer check and the private folder.
    server->setSocketOptions(QLocalServer::NoOptions);
    if (!server->listen(m_serverName)) {
        delete server;
        return false;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::OnConnection);
    return true;
}

SingleInstance::Answer SingleInstance::HandOver(const InstanceRequest& request) {
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(kConnectMs)) return Answer::Nobody;
    if (!m_peerCheck(socket)) return Answer::Foreign;
    socket.write(EncodeInstanceRequest(request));
    if (!socket.waitForBytesWritten(kConnectMs)) return Answer::Nobody;
    // As a sent message, wait until the first copy has taken it; a copy that
    // is busy starting up still gets it once its event loop runs.
    socket.waitForReadyRead(kAnswerMs);
    socket.disconnectFromServer();
    return Answer::Taken;
}

void SingleInstance::OnConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!m_peerCheck(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadable(socket); });
        if (socket->bytesAvailable() > 0) OnReadable(socket);
    }
}

void SingleInstance::OnReadable(QLocalSocket* socket) {
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine(kMaxRequestLine);
        socket->write("OK\n");
        socket->flush();
        if (const auto request = DecodeInstanceRequest(line)) emit requested(*request);
    }
    if (socket->bytesAvailable() > kMaxRequestLine) socket->abort();
}
