#pragma once
// One running copy per user. The first copy listens on a local socket whose
// name is made from "Tessaran", the version and the user; a later copy connects, asks
// the first to come to the front (and to open the file it was given), and
// ends. Desktop open requests reach the running copy the same way, since the
// desktop simply starts a further copy with the file.
//
// Both ends check that the other belongs to the same user: the socket's
// folder could be shared, and a stranger's server must not learn which files
// we open, nor a stranger's client make us open any.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>

class QLocalServer;
class QLocalSocket;

// The key of the user's copy: "Tessaran", the version and the user name, reduced to
// characters that are safe in a file name.
QString SingleInstanceKey(const std::string& userName);
// The key for the user running this process.
QString SingleInstanceKeyForThisUser();
// Where the socket lies: only in a folder private to the user
// (platform::PrivateRuntimeFolder), never in a shared one where another user
// could take the name first. Empty, after a line on standard error, when no
// such folder can be had: the copy then runs without a socket.
QString SingleInstanceServerName(const QString& key);

// What a later copy asks of the first one.
struct InstanceRequest {
    QString openPath;  // absolute; empty when only "come to the front"
};
// The request on the wire: one line "SHOW" or "OPEN <percent-encoded path>".
QByteArray EncodeInstanceRequest(const InstanceRequest& request);
std::optional<InstanceRequest> DecodeInstanceRequest(const QByteArray& line);

// Whether the process at the other end of a connected local socket runs as
// the same user as this one.
bool PeerIsSameUser(const QLocalSocket& socket);

class SingleInstance : public QObject {
    Q_OBJECT
public:
    using PeerCheck = std::function<bool(const QLocalSocket&)>;
    // An empty serverName claims nothing (Role::Failed).
    explicit SingleInstance(QString serverName, QObject* parent = nullptr, PeerCheck peerCheck = PeerIsSameUser);
    ~SingleInstance() override;

    enum class Role {
        First,       // this copy listens now; requests come as the signal below
        HandedOver,  // another copy runs and was told; this copy should end
        Failed,      // no socket could be had; this copy runs on alone
    };
    // Claims the name, or hands the request over to the copy that holds it.
    // A socket left behind by a copy that crashed is taken over; one held by
    // another user's program is left alone and reported on standard error.
    Role Claim(const InstanceRequest& request);

    const QString& serverName() const { return m_serverName; }

signals:
    // A later copy asked for this (with openPath set, also to open the file).
    void requested(const InstanceRequest& request);

private:
    bool Listen();
    enum class Answer { Taken, Nobody, Foreign };
    Answer HandOver(const InstanceRequest& request);
    void OnConnection();
    void OnReadable(QLocalSocket* socket);

    QString m_serverName;
    PeerCheck m_peerCheck;
    QLocalServer* m_server = nullptr;
};
