// One instance at a time. The first start holds a lock file in the user's runtime folder and
// listens on a local socket beside it; a second start finds the lock held, asks the running
// instance over that socket to raise and focus its window, and exits.
#pragma once

#include <functional>
#include <memory>

#include <QLockFile>
#include <QString>

class QLocalServer;

class SingleInstance
{
public:
    // The lock and socket live in `folder` (the runtime folder; the temporary folder without one).
    explicit SingleInstance(const QString& folder);
    ~SingleInstance();

    // True when this is the only instance: the lock is now held. Needs no application object.
    bool claim();
    // For a second start: asks the running instance to raise its window. True when it answered.
    bool askRunningToRaise();
    // For the first start, once the window exists: calls `raise` for every request that arrives.
    void listen(std::function<void()> raise);

private:
    QString socketPath;
    QLockFile lock;
    std::unique_ptr<QLocalServer> server;
};
