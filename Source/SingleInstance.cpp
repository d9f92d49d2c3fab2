#include "SingleInstance.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

namespace
{
// The whole protocol: one request line, one answer line. Anything else is ignored.
const QByteArray raiseRequest = QByteArrayLiteral("raise\n");
const QByteArray raisedAnswer = QByteArrayLiteral("raised\n");
} // namespace

SingleInstance::SingleInstance(const QString& folder)
    : socketPath(folder + QStringLiteral("/Tolva Remote.socket")), lock(folder + QStringLiteral("/Tolva Remote.lock"))
{
    lock.setStaleLockTime(0); // held for the whole run; only a dead owner makes it stale
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::claim()
{
    return lock.tryLock(0);
}

bool SingleInstance::askRunningToRaise()
{
    // The running one may still be building its window: it listens only once the window exists.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 5000)
    {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(500))
        {
            socket.write(raiseRequest);
            if (socket.waitForBytesWritten(1000))
                while (socket.bytesAvailable() < raisedAnswer.size() && socket.waitForReadyRead(2000))
                {
                }
            return socket.read(raisedAnswer.size()) == raisedAnswer;
        }
        QThread::msleep(100);
    }
    return false;
}

void SingleInstance::listen(std::function<void()> raise)
{
    server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket file left behind belongs to a dead instance.
    QLocalServer::removeServer(socketPath);
    if (!server->listen(socketPath))
        return; // a second start then simply finds no one to ask; this window carries on
    QObject::connect(server.get(), &QLocalServer::newConnection, server.get(), [this, raise] {
        while (QLocalSocket* peer = server->nextPendingConnection())
        {
            QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            QObject::connect(peer, &QLocalSocket::readyRead, peer, [peer, raise] {
                if (peer->bytesAvailable() < raiseRequest.size())
                    return;
                if (peer->read(raiseRequest.size()) == raiseRequest)
                {
                    raise();
                    peer->write(raisedAnswer);
                    peer->flush();
                }
                peer->disconnectFromServer();
            });
        }
    });
}
