// Waiting for the credential store without freezing the window. The system may ask the user for
// the keyring's password (a new desktop has none yet) while the host waits for a token to be read
// or stored; the window must keep drawing and say so.
//
// The wait runs a local event loop. Everything that reaches the host's pairing logic meanwhile
// (lines and endings from the phone, calls from the page) is held in arrival order and runs
// once the store has answered, so nothing overtakes the step that is waiting.
#pragma once

#include <deque>
#include <functional>

#include <QObject>

#include "CredentialStore.h"

class StoreWait
{
public:
    // `tell` says "waiting" when the store has not answered for a moment, and "answered" after.
    explicit StoreWait(std::function<void(const char* state)> tell);

    // Runs the call now, or after the wait when one is in progress (or calls are still held).
    void run(std::function<void()> call);

    // The credential store's waiter (CredentialStore::setWaiter).
    CredentialStore::Waiter waiter();

    // The host is going: held calls are dropped, later ones too.
    void close();

private:
    void wait(const std::function<bool()>& ready, std::chrono::milliseconds limit);
    void drain();

    std::function<void(const char*)> tell;
    std::deque<std::function<void()>> held;
    bool waiting = false;
    bool closed = false;
    QObject context; // the later drain is cancelled with this object
};
