// The outgoing queue of one connection, written once for the link and the simulated phone. A
// frame goes out at once when the writer is idle and the socket has room; otherwise it waits, in
// order, for the queue's own writer thread. So whoever pushes never waits on the network. A
// queue past its byte bound, a frame not on the wire in time and a frame left half written each
// end the connection: the socket is shut down (its reader sees the end too) and nothing more is
// written, because half a frame would garble every frame after it.
#pragma once

#include "Socket.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tolva
{

class Outbox
{
public:
    struct Options
    {
        // Bytes waiting beyond which the peer is taken for gone: it cannot drain them in time.
        size_t maxBytes = size_t(8) << 20;
        // A frame must be on the wire whole this long after it was pushed; negative: no such bound.
        int drainMs = 3000;
        // A write that makes no progress for this long ends the connection.
        int stallMs = 3000;
        // stop() writes what is queued first (each frame still within its bounds), or drops it.
        bool flushOnStop = false;
        // Runs first on the writer thread (the link names its threads there).
        std::function<void()> writerBegins;
        // Called once, outside the queue's lock, when the queue itself ends the connection (bound,
        // stall, half a frame); never for stop(). It must not call stop().
        std::function<void()> lost;
        // The simulated phone's fault modes: called under the queue's lock after each frame is
        // on the wire whole, with the number written whole so far; true ends the connection there.
        std::function<bool(uint64_t written)> endAfter;
    };

    // The socket must outlive the outbox.
    Outbox(TcpSocket& socket, Options options);
    ~Outbox();
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    // Starts the writer thread; until then frames only queue.
    void start();
    // Takes one whole frame (its newline included). False once the connection has ended or
    // stop() was called, and when this frame ended it by the byte bound.
    bool push(std::string frame);
    // No more frames are taken; the queue is flushed or dropped (Options::flushOnStop), and the
    // writer thread has ended when this returns. Dropping shuts the socket down, which ends a
    // write in progress at once. Idempotent; call it from one thread at a time.
    void stop();
    // The frames waiting, taken out unwritten (for a queue whose writer never started).
    std::vector<std::string> drain();

    size_t queuedBytes() const;
    // Nothing more is taken: stopped, or the connection ended.
    bool ended() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Frame
    {
        std::string bytes;
        Clock::time_point pushed;
    };

    void writeLoop();
    // One frame from the queue onto the wire within its bounds; true when it went out whole.
    bool writeOut(const Frame& frame);
    // True when the fault hook ends the connection after this frame. The caller holds lock.
    bool wroteWholeLocked();
    // Ends the connection; the caller holds lock.
    void endLocked();

    TcpSocket& socket;
    const Options options;

    mutable std::mutex lock;
    std::condition_variable changed;
    std::deque<Frame> queue;
    size_t bytes = 0;
    uint64_t written = 0;    // frames on the wire whole
    bool running = false;    // the writer thread runs
    bool busy = false;       // the writer holds a frame taken from the queue
    bool stopping = false;   // stop() was called: nothing more is taken
    bool finished = false;   // nothing more is written
    std::thread writer;
};

} // namespace tolva
