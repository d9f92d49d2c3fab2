/*
 * Writes frames to one socket from two threads: push() tries on the caller's thread, and
 * writeLoop() takes over whatever did not fit. One mutex guards the queue, its byte count and the
 * flags, and push() writes directly only while the queue is empty and the writer holds no frame,
 * so two frames never mix on the wire. A failure on either path goes through endLocked(), after
 * which nothing more is queued or written.
 */
#include "Outbox.h"

#include <algorithm>

namespace tolva
{

Outbox::Outbox(TcpSocket& s, Options o) : socket(s), options(std::move(o)) {}

Outbox::~Outbox() { stop(); }

void Outbox::start()
{
    std::lock_guard<std::mutex> g(lock);
    // An outbox is single use: after stop() or an ended connection, start() does nothing.
    if (running || stopping || finished)
        return;
    running = true;
    writer = std::thread([this] { writeLoop(); });
}

bool Outbox::push(std::string bytesToSend)
{
    {
        std::lock_guard<std::mutex> g(lock);
        if (stopping || finished)
            return false;
        Frame frame { std::move(bytesToSend), Clock::now() };
        // The usual case: nothing is waiting and the socket has room, so the frame goes out at
        // once without waking the writer. The attempt never waits: what does not fit is queued
        // behind nothing, so the order holds.
        if (running && !busy && queue.empty())
        {
            const long n = socket.write(frame.bytes.data(), frame.bytes.size(), 0, 0);
            if (n == long(frame.bytes.size()))
            {
                if (wroteWholeLocked())
                    endLocked();
                return true;
            }
            // Only the unsent tail is queued: if 40 of 100 bytes went out, 60 wait and count
            // towards the bound. After a negative result the whole frame is queued, and the
            // writer's own attempt decides.
            if (n > 0)
                frame.bytes.erase(0, size_t(n));
        }
        if (bytes + frame.bytes.size() <= options.maxBytes)
        {
            bytes += frame.bytes.size();
            queue.push_back(std::move(frame));
            changed.notify_one();
            return true;
        }
        endLocked();
    }
    if (options.lost)
        options.lost();
    return false;
}

void Outbox::stop()
{
    std::thread ending;
    {
        std::lock_guard<std::mutex> g(lock);
        stopping = true;
        if (!options.flushOnStop)
            endLocked();
        changed.notify_all();
        // The thread is joined outside the lock because the writer needs that lock to finish. A
        // repeated stop() finds nothing to join.
        ending = std::move(writer);
    }
    if (ending.joinable())
        ending.join();
    std::lock_guard<std::mutex> g(lock);
    running = false;
    finished = true;
    // Without a started writer nothing was flushed, so frames still queued are discarded here even
    // with flushOnStop.
    queue.clear();
    bytes = 0;
}

std::vector<std::string> Outbox::drain()
{
    std::vector<std::string> frames;
    std::lock_guard<std::mutex> g(lock);
    for (Frame& frame : queue)
        frames.push_back(std::move(frame.bytes));
    queue.clear();
    bytes = 0;
    return frames;
}

size_t Outbox::queuedBytes() const
{
    std::lock_guard<std::mutex> g(lock);
    return bytes;
}

bool Outbox::ended() const
{
    std::lock_guard<std::mutex> g(lock);
    // Already true while a flushing stop() is still writing the queue.
    return stopping || finished;
}

// Frames in order. A stop that flushes lets the loop empty the queue first; one that drops ends
// it at once.
void Outbox::writeLoop()
{
    if (options.writerBegins)
        options.writerBegins();
    for (;;)
    {
        Frame next;
        {
            std::unique_lock<std::mutex> g(lock);
            changed.wait(g, [this] { return finished || stopping || !queue.empty(); });
            if (finished || queue.empty())
                return;
            next = std::move(queue.front());
            queue.pop_front();
            bytes -= next.bytes.size();
            // Set under the same lock as the pop; otherwise push() could see an empty queue and
            // write into the middle of this frame.
            busy = true;
        }
        const bool whole = writeOut(next);
        {
            std::lock_guard<std::mutex> g(lock);
            busy = false;
            if (finished)
                return; // stopped meanwhile: the failed write was the stop's doing
            if (whole)
            {
                if (wroteWholeLocked())
                {
                    endLocked();
                    return;
                }
                continue;
            }
            endLocked();
        }
        if (options.lost)
            options.lost();
        return;
    }
}

bool Outbox::writeOut(const Frame& frame)
{
    int totalMs = -1;
    if (options.drainMs >= 0)
    {
        const auto age = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - frame.pushed).count();
        // Time spent queued uses up the allowance: with drainMs 3000, a frame that waited 1200 ms
        // has 1800 left, and one that waited 3000 fails unwritten.
        totalMs = int(std::max<long long>(0, options.drainMs - age));
        if (totalMs == 0)
            return false;
    }
    return socket.write(frame.bytes.data(), frame.bytes.size(), options.stallMs, totalMs) == long(frame.bytes.size());
}

bool Outbox::wroteWholeLocked()
{
    ++written;
    return options.endAfter && options.endAfter(written);
}

void Outbox::endLocked()
{
    finished = true;
    queue.clear();
    bytes = 0;
    changed.notify_all();
    socket.shutdown();
}

} // namespace tolva
