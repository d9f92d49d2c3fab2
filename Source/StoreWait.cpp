#include "StoreWait.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace
{
// A store that answers at once needs no word on screen; a prompt takes longer than this.
constexpr int quietMs = 300;
constexpr int stepMs = 20;
} // namespace

StoreWait::StoreWait(std::function<void(const char*)> tell_) : tell(std::move(tell_)) {}

void StoreWait::run(std::function<void()> call)
{
    if (closed)
        return;
    if (waiting || !held.empty())
    {
        held.push_back(std::move(call));
        return;
    }
    call();
}

void StoreWait::close()
{
    closed = true;
    held.clear();
}

CredentialStore::Waiter StoreWait::waiter()
{
    return [this](const std::function<bool()>& ready, std::chrono::milliseconds limit) { wait(ready, limit); };
}

void StoreWait::wait(const std::function<bool()>& ready, std::chrono::milliseconds limit)
{
    QElapsedTimer clock;
    clock.start();
    if (waiting)
    {
        // Not expected (every caller runs through run()), but never a loop inside a loop.
        while (!ready() && clock.elapsed() < limit.count())
            QEventLoop().processEvents(QEventLoop::ExcludeUserInputEvents, stepMs);
        return;
    }
    waiting = true;
    bool told = false;
    while (!ready() && clock.elapsed() < limit.count())
    {
        if (!told && clock.elapsed() >= quietMs)
        {
            tell("waiting");
            told = true;
        }
        QEventLoop loop;
        QTimer::singleShot(stepMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    waiting = false;
    if (told)
        tell("answered");
    // What was held runs from the message loop, after the step that waited has finished.
    if (!held.empty())
        QTimer::singleShot(0, &context, [this] { drain(); });
}

void StoreWait::drain()
{
    while (!waiting && !closed && !held.empty())
    {
        auto call = std::move(held.front());
        held.pop_front();
        call();
    }
}
