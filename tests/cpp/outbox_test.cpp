// The outgoing queue against a peer that reads nothing: how each of its endings leaves the
// stream. Whatever ends it, the peer gets the frames in order and never anything after a frame
// cut short, so no later line is read as garbage. Real loopback sockets.
#include "Outbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace
{

constexpr int guardMs = 20000; // only a hang reaches it
constexpr size_t frameBytes = 64 * 1024;
// Far more than loopback's socket buffers hold on both sides, so frames must wait.
constexpr size_t framesPushed = 256;

// A numbered frame of frameBytes with its newline, so a prefix shows which frame it came from.
std::string frame(size_t i)
{
    char head[32];
    std::snprintf(head, sizeof head, "frame %06zu ", i);
    std::string f(head);
    f.resize(frameBytes - 1, 'x');
    f.push_back('\n');
    return f;
}

struct Connection
{
    tolva::TcpSocket listener, sender, peer;

    Connection()
    {
        EXPECT_TRUE(listener.listen("127.0.0.1", 0));
        EXPECT_TRUE(sender.connect("127.0.0.1", listener.localPort(), guardMs));
        EXPECT_EQ(listener.accept(peer, guardMs), tolva::Wait::ready);
    }

    // Everything the peer gets until the sender's end closes (bounded by the guard).
    std::string readToEnd()
    {
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (peer.waitReadable(200) != tolva::Wait::ready)
                continue;
            char chunk[65536];
            const long n = peer.read(chunk, sizeof chunk);
            if (n == tolva::TcpSocket::wouldBlock)
                continue;
            if (n <= 0)
                break;
            got.append(chunk, size_t(n));
        }
        return got;
    }
};

std::string allFrames(size_t count)
{
    std::string all;
    for (size_t i = 0; i < count; ++i)
        all += frame(i);
    return all;
}

enum class Ends { byQueueBound, byDrainBound, byStall, byStopDropping, byStopFlushing };

struct Case
{
    const char* what;
    Ends ends;
    size_t maxBytes;
    int drainMs;
    int stallMs;
    bool flushOnStop;
};

// No bound but the case's own is reached: the others are the guard.
constexpr size_t roomy = size_t(64) << 20;
const Case cases[] = {
    {"a queue past its byte bound ends the connection", Ends::byQueueBound, 256 * 1024, -1, guardMs, false},
    {"a frame not on the wire within the drain bound ends the connection", Ends::byDrainBound, roomy, 300, guardMs, false},
    {"a write without progress for the stall bound ends the connection", Ends::byStall, roomy, -1, 300, false},
    {"closing drops what waits and ends a write in progress", Ends::byStopDropping, roomy, -1, guardMs, false},
    {"closing with flushing writes every queued frame first", Ends::byStopFlushing, roomy, -1, guardMs, true},
};

} // namespace

TEST(Outbox, each_ending_leaves_the_peer_whole_frames_in_order_and_nothing_after_a_cut)
{
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Connection conn;
        std::atomic<int> losses {0};
        tolva::Outbox::Options o;
        o.maxBytes = c.maxBytes;
        o.drainMs = c.drainMs;
        o.stallMs = c.stallMs;
        o.flushOnStop = c.flushOnStop;
        o.lost = [&] { ++losses; };
        tolva::Outbox out(conn.sender, o);
        out.start();

        size_t pushed = 0;
        while (pushed < framesPushed && out.push(frame(pushed)))
            ++pushed;
        const std::string all = allFrames(pushed);
        std::string got;
        switch (c.ends)
        {
            case Ends::byQueueBound:
                EXPECT_LT(pushed, framesPushed); // a push was refused
                EXPECT_TRUE(out.ended());
                EXPECT_EQ(out.queuedBytes(), 0u);
                got = conn.readToEnd();
                break;
            case Ends::byDrainBound:
            case Ends::byStall:
            {
                // The peer reads nothing until then, so the waiting frames run out of time; what
                // it reads afterwards shows that nothing followed the frame cut short.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
                while (!out.ended() && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                EXPECT_TRUE(out.ended());
                got = conn.readToEnd();
                break;
            }
            case Ends::byStopDropping:
                out.stop(); // with a frame half written and more waiting
                got = conn.readToEnd();
                break;
            case Ends::byStopFlushing:
            {
                std::thread reader([&] { got = conn.readToEnd(); });
                out.stop(); // returns once the peer has taken everything
                conn.sender.shutdown();
                reader.join();
                break;
            }
        }
        out.stop(); // the writer has ended, so a loss it found has been reported
        EXPECT_FALSE(out.push(frame(pushed))) << "nothing is taken after the end";
        const bool endedByItself = c.ends != Ends::byStopDropping && c.ends != Ends::byStopFlushing;
        EXPECT_EQ(losses.load(), endedByItself ? 1 : 0);
        ASSERT_LE(got.size(), all.size());
        EXPECT_TRUE(all.compare(0, got.size(), got) == 0) << "the peer got something other than the frames in order";
        if (c.ends == Ends::byStopFlushing)
            EXPECT_EQ(got.size(), all.size());
        else
            EXPECT_LT(got.size(), all.size());
    }
}

TEST(Outbox, the_fault_hook_cuts_the_connection_right_after_the_frame_it_names)
{
    Connection conn;
    tolva::Outbox::Options o;
    o.endAfter = [](uint64_t written) { return written == 3; };
    tolva::Outbox out(conn.sender, o);
    out.start();
    for (int i = 0; i < 6; ++i)
        out.push("line " + std::to_string(i) + "\n");
    EXPECT_EQ(conn.readToEnd(), "line 0\nline 1\nline 2\n");
    EXPECT_TRUE(out.ended());
}
