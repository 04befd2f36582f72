#pragma once
// One Pixmora per user: the first process holds a lock file and listens on a local socket in the
// user's private runtime folder; a later process finds the lock taken, sends "LUMIVEX" to the
// first and ends. Only the same user can reach the socket (its folder and the socket itself are
// private to the user). User-interface thread only.

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

namespace pixmora {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        None = 0,
        Primary,   // this process is the running instance
        Secondary, // another instance runs and has been told to come to the front
    };

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Decides the role. When no lock or socket can be made the program still runs (Primary):
    // a broken runtime folder must not keep the user from the camera.
    Role start();

    // The per-user socket path, derived from "LUMIVEX IS RUNNING".
    static QString serverName();
    static inline const QByteArray kMessage = QByteArrayLiteral("LUMIVEX");

signals:
    void activationRequested();

private:
    void onNewConnection();

    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};

} // namespace pixmora
