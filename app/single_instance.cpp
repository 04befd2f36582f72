#include "app/single_instance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

namespace pixmora {

namespace {
QString runtimeFolder() {
    // XDG_RUNTIME_DIR is private to the user (mode 0700); Qt makes a private fallback when unset.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = QDir::tempPath();
    }
    return folder;
}
} // namespace

SingleInstance::SingleInstance(QObject* parent)
    : QObject(parent) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName() {
    return runtimeFolder() + QStringLiteral("/lumivex-is-running");
}

SingleInstance::Role SingleInstance::start() {
    const QString name = serverName();
    m_lock = std::make_unique<QLockFile>(name + QStringLiteral(".lock"));
    // The lock plays the named mutex: held for the life of the process, and freed by the system
    // when a crashed holder is found dead.
    if (!m_lock->tryLock(0)) {
        if (m_lock->error() == QLockFile::LockFailedError) {
            // Another instance runs; it may still be starting its server, so try for a while.
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < 5000) {
                QLocalSocket socket;
                socket.connectToServer(name);
                if (socket.waitForConnected(500)) {
                    socket.write(kMessage);
                    socket.waitForBytesWritten(1000);
                    socket.disconnectFromServer();
                    return Role::Secondary;
                }
                QThread::msleep(100);
            }
            return Role::Secondary; // the other instance is alive but deaf: still only one
        }
        return Role::Primary;
    }
    QLocalServer::removeServer(name); // a socket left by a crashed instance; we hold the lock
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    m_server->listen(name);
    return Role::Primary;
}

void SingleInstance::onNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Only the exact message counts; anything else is read and dropped.
            const QByteArray data = socket->readAll();
            if (data.startsWith(kMessage)) {
                emit activationRequested();
            }
            socket->disconnectFromServer();
        });
    }
}

} // namespace pixmora
