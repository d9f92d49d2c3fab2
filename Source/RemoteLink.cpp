#include "RemoteLink.h"

#include "Outbox.h"
#include "SecureRandom.h"
#include "Socket.h"
#include "rcrypto.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

using json = nlohmann::ordered_json;

namespace
{

constexpr int waitSliceMs = 500;     // every wait is cut so that an exit request is seen
constexpr size_t readChunk = 4096;   // bytes asked for per read of the phone's stream
constexpr size_t datagramMax = 2047; // bytes of a beacon that are read
constexpr int attempts = 4;
constexpr int connStopMs = 3000;     // how long destroying a connection waits for its thread

void nameThisThread(const char* name) { pthread_setname_np(pthread_self(), name); }

json parseJson(const std::string& text) { return wire::parseLine(text); }
using wire::textMember;
using wire::wholeMember;

// The first `count` characters (code points) of valid UTF-8 text.
std::string firstCharacters(const std::string& text, size_t count)
{
    size_t i = 0;
    for (size_t seen = 0; i < text.size() && seen < count; ++seen)
    {
        ++i;
        while (i < text.size() && (uint8_t(text[i]) & 0xC0) == 0x80)
            ++i;
    }
    return text.substr(0, i);
}

} // namespace

int64_t RemoteLink::wallClockMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// ---- posted calls ----

// Posted calls hold this, never the link itself: the link clears `link` when it dies, so a call
// that runs later finds nothing to call instead of a destroyed object.
struct RemoteLink::Anchor : std::enable_shared_from_this<RemoteLink::Anchor>
{
    // Recursive: a post function may run the call at once, on the posting thread.
    std::recursive_mutex lock;
    RemoteLink* link = nullptr;

    // Posts only while the link exists, and the link's end waits for a post in progress, so
    // the post function is never used after the link (and whoever gave it) has gone.
    // The delivery's receipt travels with the posted call and is released when the call has run
    // (or was dropped unrun), which is how a connection knows how far the message thread is behind.
    void post(const PostFunction& postFunction, bool isClose, Delivery d)
    {
        std::lock_guard<std::recursive_mutex> g(lock);
        if (link != nullptr && postFunction)
            postFunction([self = shared_from_this(), isClose, d = std::move(d)]() mutable {
                self->run(isClose, d);
                d.receipt.reset(); // unless the handler kept a copy
            });
    }

    void run(bool isClose, const Delivery& d)
    {
        Handler handler;
        {
            std::lock_guard<std::recursive_mutex> g(lock);
            if (link == nullptr)
                return;
            handler = isClose ? link->closeHandler : link->lineHandler;
        }
        if (handler)
            handler(d);
    }
};

// ---- discovery ----

class RemoteLink::Beacon
{
public:
    Beacon(RemoteLink& owner, int port) : link(owner)
    {
        // Bound here rather than on the thread so that the port is known (and datagrams are
        // queued) from the moment the link exists.
        if (socket.bind("", port, true))
            boundPort = socket.localPort();
        thread = std::thread([this] { run(); });
    }

    ~Beacon()
    {
        exitRequested = true;
        socket.shutdown(); // ends a wait in progress at once
        // The thread only ever waits on this socket, so it ends within one slice; joining
        // (rather than giving up after a bound) keeps it from touching a destroyed link.
        if (thread.joinable())
            thread.join();
        socket.close();
    }

    int port() const { return boundPort; }

private:
    void run()
    {
        nameThisThread("tolva-beacon");
        if (boundPort < 0)
            return; // no discovery; a typed address still works
        std::vector<char> buffer(datagramMax + 1);
        std::string sender;
        while (!exitRequested)
        {
            if (socket.waitReadable(waitSliceMs) != tolva::Wait::ready)
                continue;
            const long n = socket.receive(buffer.data(), datagramMax, sender);
            if (n > 0 && !sender.empty())
                link.beaconHeard(sender, std::string(buffer.data(), size_t(n)));
        }
    }

    RemoteLink& link;
    tolva::UdpSocket socket;
    std::atomic<bool> exitRequested { false };
    int boundPort = -1;
    std::thread thread;
};

void RemoteLink::beaconHeard(const std::string& senderIp, const std::string& text)
{
    beaconHeardAt(senderIp, text, wallClockMs());
}

void RemoteLink::beaconHeardAt(const std::string& senderIp, const std::string& text, int64_t nowMs)
{
    // Everything is read outside the lock; the lock covers only the table.
    const json beaconJson = parseJson(text);
    if (!beaconJson.is_object())
        return;
    if (wholeMember(beaconJson, "tolva", 0) != 1)
        return;

    Phone phone;
    phone.ip = senderIp;
    bool present = false;
    std::string name = textMember(beaconJson, "name", &present);
    phone.name = firstCharacters(present ? name : std::string("HP"), 60);
    phone.ver = firstCharacters(textMember(beaconJson, "ver"), 20);
    phone.uid = wire::hexOnly(textMember(beaconJson, "uid"), 32);
    phone.port = int32_t(std::clamp<int64_t>(wholeMember(beaconJson, "port", defaultPhonePort), 1, 65535));
    phone.lastHeardMs = nowMs;

    std::lock_guard<std::mutex> g(tableLock);
    auto known = phoneTable.find(senderIp);
    if (known != phoneTable.end())
    {
        known->second = std::move(phone);
        return;
    }
    if (phoneTable.size() >= maxPhones)
    {
        // Stale entries make room. A table full of fresh ones keeps them: a flood of spoofed
        // senders then cannot push out a phone that is still beaconing.
        std::erase_if(phoneTable, [nowMs](const auto& entry) { return nowMs - entry.second.lastHeardMs >= freshnessMs; });
        if (phoneTable.size() >= maxPhones)
            return;
    }
    phoneTable.emplace(senderIp, std::move(phone));
}

nlohmann::ordered_json RemoteLink::phones() const { return phonesAt(wallClockMs()); }

nlohmann::ordered_json RemoteLink::phonesAt(int64_t nowMs) const
{
    // Only the copy happens under the lock; the discovery thread never waits for the JSON.
    std::vector<Phone> fresh;
    {
        std::lock_guard<std::mutex> g(tableLock);
        fresh.reserve(phoneTable.size());
        for (const auto& [ip, phone] : phoneTable) // std::map: ascending address text
            if (nowMs - phone.lastHeardMs < freshnessMs)
                fresh.push_back(phone);
    }
    json list = json::array();
    for (const Phone& phone : fresh)
    {
        json entry = json::object();
        entry["ip"] = phone.ip;
        entry["name"] = phone.name;
        entry["port"] = phone.port;
        entry["ver"] = phone.ver;
        entry["uid"] = phone.uid;
        list.push_back(std::move(entry));
    }
    return list;
}

int RemoteLink::beaconPort() const { return beacon ? beacon->port() : -1; }

// ---- one connection ----

// Everything a connection's threads use. The thread holds its own reference, so even if the
// owner gives up waiting for it, the socket is closed only after the thread has finished with it.
//
// Two threads serve one connection: "tolva-conn" connects, runs the handshake and reads;
// "tolva-conn-out", the writer of its outgoing queue (tolva::Outbox), writes what the socket did
// not take at once. The message thread only seals a line and queues it, so it never waits on the
// network.
struct RemoteLink::ConnCore
{
    // The delivery's receipt is released once the message thread is done with the line.
    using Deliver = std::function<void(bool isClose, Delivery d)>;
    using Clock = std::chrono::steady_clock;

    ConnCore(Deliver d, std::string h, int p, std::string helloText, std::string tok, Options o, uint64_t number)
        : deliver(std::move(d)), host(std::move(h)), port(p), hello(std::move(helloText)),
          token(std::move(tok)), timing(std::move(o)), serial(number) {}

    ~ConnCore()
    {
        rcrypto::wipe(token);
        rcrypto::wipe(expectedSproof);
        rcrypto::wipe(secretKey);
        outbox.stop(); // its writer is done with the socket before it closes
        socket.close();
    }

    enum class Step { goOn, stop };

    // ---- the owner's side ----

    void requestExit()
    {
        {
            std::lock_guard<std::mutex> g(stateLock);
            exitRequested = true;
        }
        stateChanged.notify_all();
        backlog->wake();
        socket.shutdown(); // ends a connect, wait or stalled write in progress
    }

    bool waitFinished(int ms)
    {
        std::unique_lock<std::mutex> g(stateLock);
        return stateChanged.wait_for(g, std::chrono::milliseconds(ms), [this] { return finished; });
    }

    void markFinished()
    {
        {
            std::lock_guard<std::mutex> g(stateLock);
            finished = true;
        }
        stateChanged.notify_all();
    }

    // ---- how far the message thread is behind ----

    struct Backlog
    {
        std::mutex lock;
        std::condition_variable changed;
        size_t lines = 0, bytes = 0;

        void add(size_t n)
        {
            std::lock_guard<std::mutex> g(lock);
            ++lines;
            bytes += n;
        }
        void remove(size_t n)
        {
            {
                std::lock_guard<std::mutex> g(lock);
                --lines;
                bytes -= n;
            }
            changed.notify_all();
        }
        void wake()
        {
            std::lock_guard<std::mutex> g(lock);
            changed.notify_all();
        }
    };

    // Holds the reading thread while the message thread is too far behind, so the phone's
    // lines wait in TCP (which slows the phone) instead of in memory. False on an exit request.
    // Time spent held is ours, not the phone's silence: the silence clock starts again after it.
    bool waitForMessageThread()
    {
        std::unique_lock<std::mutex> g(backlog->lock);
        bool held = false;
        while (backlog->lines >= timing.backlogLines || backlog->bytes >= timing.backlogBytes)
        {
            if (exitAsked() || broken)
                break;
            held = true;
            backlog->changed.wait_for(g, std::chrono::milliseconds(waitSliceMs));
        }
        if (held)
            lastRecord = Clock::now();
        return !exitAsked();
    }

    // The line moves on to the message thread without being copied. It is counted at what it
    // costs to hand on rather than its bytes alone: the host sends it on as base64, a third more.
    void deliverLine(std::string&& plain)
    {
        const size_t n = deliveryCost(plain.size());
        backlog->add(n);
        // Points at the backlog (never null, so a holder can test it); releasing it counts the line off.
        std::shared_ptr<void> receipt(backlog.get(), [b = backlog, n](void*) { b->remove(n); });
        deliver(false, Delivery { std::move(plain), serial, Ending::other, std::move(receipt) });
    }

    static size_t deliveryCost(size_t bytes) { return (bytes + 2) / 3 * 4; }

    // ---- writing ----

    // The queue's own options from the link's: a line not on the wire within the drain bound,
    // or a queue beyond its size, ends the connection as lost; a closing drops what waits.
    static tolva::Outbox::Options outboxOptions(const Options& o, std::atomic<bool>& broken,
                                                const std::shared_ptr<Backlog>& backlog)
    {
        tolva::Outbox::Options out;
        out.maxBytes = o.outgoingBytes;
        out.drainMs = o.drainBoundMs;
        out.stallMs = o.drainBoundMs;
        out.flushOnStop = false;
        out.writerBegins = [] { nameThisThread("tolva-conn-out"); };
        // The socket is shut down already, which ends the reading loop with the lost connection;
        // a reading loop held by the backlog is let go too.
        out.lost = [&broken, backlog] {
            broken = true;
            backlog->wake();
        };
        return out;
    }

    // One line and its newline to the queue; false once the connection has ended.
    bool queue(std::string line)
    {
        line.push_back('\n');
        return outbox.push(std::move(line));
    }

    // The message thread's send: sealed and queued, or false.
    bool send(const std::string& line)
    {
        std::lock_guard<std::mutex> g(sealLock);
        // Before the hello is queued, a line is simply dropped: the hello must be record 0.
        if (!helloQueued || outbox.ended())
            return false;
        return queue(session.seal(line));
    }

    // ---- the connection thread ----

    bool exitAsked() const { return exitRequested.load(); }

    // False when an exit request ended the pause.
    bool pause(int ms)
    {
        std::unique_lock<std::mutex> g(stateLock);
        return !stateChanged.wait_for(g, std::chrono::milliseconds(ms), [this] { return exitRequested.load(); });
    }

    // Nothing is sent once a reason is known: the reason reaches the page after the last line.
    // Only the desktop's own failed check of the proof carries phoneUnproven, never a text the
    // phone sent.
    void closed(wire::Reason reason)
    {
        closed(wire::reasonText(reason), reason == wire::Reason::unverified ? Ending::phoneUnproven : Ending::other);
    }

    void closed(const std::string& reason, Ending ending = Ending::other)
    {
        outbox.stop();
        deliver(true, Delivery { reason, serial, ending, nullptr });
    }

    bool makeKeys()
    {
        secretKey.assign(32, 0);
        if (!secureRandom(secretKey.data(), secretKey.size()))
            return false;
        setSecret(secretKey);
        return true;
    }

    void setSecret(const std::vector<uint8_t>& secret)
    {
        secretKey = secret;
        publicKey.assign(32, 0);
        rcrypto::c25519::scalarmult(publicKey.data(), secretKey.data(), rcrypto::c25519::basePoint);
    }

    bool attempt(int n)
    {
        if (timing.attemptObserver)
            timing.attemptObserver(n);
        return socket.connect(host, port, timing.attemptTimeoutMs);
    }

    void run()
    {
        if (exitAsked())
            return;
        bool ok = attempt(1);
        for (int n = 2; !ok && n <= attempts; ++n)
        {
            if (exitAsked())
                return;
            socket.close();
            if (!pause(timing.attemptPauseMs))
                return;
            ok = attempt(n);
        }
        if (exitAsked())
            return;
        if (!ok)
        {
            closed(wire::noAnswerReason(host, port));
            return;
        }

        if (!makeKeys())
        {
            closed(wire::Reason::badKey); // no key without the system's random source
            return;
        }
        outbox.start();
        queue(wire::hiLine(publicKey));
        readLoop();
        rcrypto::wipe(secretKey);
        outbox.stop();
    }

    void readLoop()
    {
        std::vector<char> buffer(readChunk);
        lastRecord = Clock::now();
        bool moreWaiting = false; // the last read filled the buffer: the next one needs no wait
        while (waitForMessageThread())
        {
            if (!moreWaiting)
            {
                const tolva::Wait w = socket.waitReadable(std::min(waitSliceMs, std::max(1, timing.silenceMs)));
                if (w == tolva::Wait::timeout)
                {
                    if (silentTooLong())
                        break; // a link gone quiet is a lost link; its closing stops all sending
                    continue;
                }
                if (w == tolva::Wait::error)
                    break;
            }
            const long n = socket.read(buffer.data(), buffer.size());
            moreWaiting = n == long(buffer.size());
            if (n == tolva::TcpSocket::wouldBlock)
                continue;
            if (n <= 0)
                break; // the phone closed its side, or the socket failed
            if (feed(buffer.data(), size_t(n)) == Step::stop)
                return;
            if (silentTooLong())
                break; // bytes arrive, but no whole record: no sign of a live phone
        }
        if (!exitAsked())
            closed(wire::Reason::lost);
    }

    // Cuts the stream into lines; stops at the first line that ends the connection. Each byte is
    // looked at once and copied once (wire::LineFramer::feed), so a long line costs time in
    // proportion to its length.
    Step feed(const char* data, size_t n)
    {
        const bool goOn = lines.feed(data, n, [this](const std::string& line) { return dispatch(line) == Step::goOn; });
        if (!goOn)
            return Step::stop;
        if (lines.overlong())
            lines.clear(); // an endless line: drop what is buffered, keep reading
        return Step::goOn;
    }

    Step dispatch(const std::string& line)
    {
        if (!session.ready) // only this thread changes it
            return handshake(line);

        std::string plain;
        if (!session.open(line, plain))
        {
            closed(wire::Reason::badRecord);
            return Step::stop;
        }
        inSession = true;
        lastRecord = Clock::now(); // a whole record, sealed by the phone: the link is alive
        if (!expectedSproof.empty())
        {
            if (wire::mayBeWelcome(plain))
            {
                if (!rcrypto::sameText(wire::sproofOf(plain), expectedSproof))
                {
                    closed(wire::Reason::unverified);
                    return Step::stop;
                }
                rcrypto::wipe(expectedSproof);
                expectedSproof.clear(); // proven: checked once per connection
            }
            else if (!wire::isDenied(parseJson(wire::validUtf8(plain))))
            {
                // Nothing from a phone that has not proven itself reaches the page but its refusal.
                closed(wire::Reason::unverified);
                return Step::stop;
            }
        }
        if (!plain.empty())
            deliverLine(std::move(plain));
        return Step::goOn;
    }

    Step handshake(const std::string& line)
    {
        // Made valid UTF-8 first: a refusal is read for its reason whatever bytes it holds.
        const json answer = parseJson(wire::validUtf8(line));
        if (wire::isDenied(answer))
        {
            // An empty "why" would leave the user with no reason at all. This refusal is plain
            // text that anyone at the address could have sent, so it never counts as a failed proof.
            const std::string why = textMember(answer, "why");
            closed(why.empty() ? std::string(reasonDenied) : why);
            return Step::stop;
        }
        const std::vector<uint8_t> phoneKey = wire::hiKey(answer);
        if (phoneKey.empty())
        {
            closed(wire::Reason::oldPhone);
            return Step::stop;
        }
        std::vector<uint8_t> shared(32, 0);
        rcrypto::c25519::scalarmult(shared.data(), secretKey.data(), phoneKey.data());
        if (rcrypto::allZero(shared.data(), shared.size()))
        {
            closed(wire::Reason::badKey);
            return Step::stop;
        }
        {
            // Derived, and the hello sealed and queued, in one step: no page line can take
            // record 0 from the hello.
            std::lock_guard<std::mutex> g(sealLock);
            session.derive(shared, publicKey, phoneKey, true);
            queue(session.seal(helloLine()));
            helloQueued = true;
        }
        rcrypto::wipe(shared);
        rcrypto::wipe(secretKey); // the ephemeral secret has done its work
        return Step::goOn;
    }

    // The hello, with the pairing proof when a token is stored; sets the expected "sproof".
    std::string helloLine()
    {
        json helloJson = parseJson(hello);
        if (!helloJson.is_object())
            return hello;
        if (token.size() == 64)
        {
            wire::addProof(helloJson, wire::desktopProof(token, session.transcriptHash));
            expectedSproof = wire::phoneProof(token, session.transcriptHash);
        }
        return wire::lineOf(helloJson);
    }

    Deliver deliver;
    const std::string host;
    const int port;
    const std::string hello;
    std::string token;
    const Options timing;
    const uint64_t serial;

    tolva::TcpSocket socket;
    // Guards the sending half of session, so that records are numbered in the order they are
    // queued: the message thread seals lines while the connection thread runs the handshake.
    std::mutex sealLock;
    bool helloQueued = false;
    std::atomic<bool> broken { false }; // the queue gave up: the connection is lost
    rcrypto::Session session;
    std::string expectedSproof;
    std::vector<uint8_t> secretKey, publicKey;
    wire::LineFramer lines;
    std::shared_ptr<Backlog> backlog = std::make_shared<Backlog>();
    // After the socket, `broken` and the backlog, which it uses; the reading side alone never
    // starts its writer, so its frames stay queued for takeOutgoing.
    tolva::Outbox outbox { socket, outboxOptions(timing, broken, backlog) };

    // The silence rule holds from the phone's first sealed line on: the handshake before it
    // keeps its own rules (no time limit), the session after it hears meters all the time.
    // Only a record that opened counts as hearing from the phone.
    bool silentTooLong() const
    {
        return inSession && Clock::now() - lastRecord >= std::chrono::milliseconds(timing.silenceMs);
    }
    bool inSession = false;
    Clock::time_point lastRecord;

    std::mutex stateLock;
    std::condition_variable stateChanged;
    std::atomic<bool> exitRequested { false };
    bool finished = false;
};

class RemoteLink::Conn
{
public:
    Conn(std::shared_ptr<ConnCore> c) : core(std::move(c))
    {
        thread = std::thread([keep = core] {
            nameThisThread("tolva-conn");
            keep->run();
            keep->markFinished();
        });
    }

    ~Conn()
    {
        core->requestExit();
        if (core->waitFinished(connStopMs))
            thread.join();
        else
            thread.detach(); // it holds its own reference and ends at its next wait
    }

    bool send(const std::string& line) { return core->send(line); }

private:
    std::shared_ptr<ConnCore> core;
    std::thread thread;
};

// ---- the link ----

RemoteLink::RemoteLink(PostFunction postFunction) : RemoteLink(std::move(postFunction), Options {}) {}

RemoteLink::RemoteLink(PostFunction postFunction, Options linkOptions)
    : post(std::move(postFunction)), options(linkOptions), anchor(std::make_shared<Anchor>())
{
    anchor->link = this;
    if (options.beaconPort >= 0)
        beacon = std::make_unique<Beacon>(*this, options.beaconPort);
}

RemoteLink::~RemoteLink()
{
    conn.reset();
    beacon.reset();
    std::lock_guard<std::recursive_mutex> g(anchor->lock);
    anchor->link = nullptr;
}

uint64_t RemoteLink::connect(const std::string& ip, int port, const std::string& helloJson, const std::string& token)
{
    conn.reset(); // silently, and only once its thread is done
    auto deliverFn = [post = post, anchor = anchor](bool isClose, Delivery d) {
        anchor->post(post, isClose, std::move(d));
    };
    current = ++connections;
    conn = std::make_unique<Conn>(std::make_shared<ConnCore>(deliverFn, ip, port, helloJson, token, options, current));
    return current;
}

bool RemoteLink::send(const std::string& line) { return conn ? conn->send(line) : false; }

void RemoteLink::disconnect()
{
    auto old = std::move(conn);
    current = 0;
    old.reset();
}

// ---- the reading side alone ----

RemoteLink::Feeder::Feeder(std::vector<uint8_t> secretKey, std::string helloJson, std::string token,
                           Handler onLine, Handler onClose, std::vector<uint8_t> publicKey)
{
    auto deliverFn = [onLine = std::move(onLine), onClose = std::move(onClose)](bool isClose, Delivery d) {
        const Handler& h = isClose ? onClose : onLine;
        if (h)
            h(d);
    };
    core = std::make_shared<ConnCore>(deliverFn, "", 0, std::move(helloJson), std::move(token), Options {}, 1);
    if (publicKey.size() == 32)
    {
        core->secretKey = secretKey;
        core->publicKey = publicKey;
    }
    else
    {
        core->setSecret(secretKey);
    }
    rcrypto::wipe(secretKey);
}

RemoteLink::Feeder::Feeder(const rcrypto::Session& established, std::string token, Handler onLine, Handler onClose)
    : Feeder(std::vector<uint8_t>(32, 0), "{}", std::move(token), std::move(onLine), std::move(onClose),
             std::vector<uint8_t>(32, 0))
{
    std::lock_guard<std::mutex> g(core->sealLock);
    core->session = established;
    core->helloQueued = true;
    if (core->token.size() == 64)
        core->expectedSproof = wire::phoneProof(core->token, established.transcriptHash);
}

RemoteLink::Feeder::~Feeder() = default;

std::vector<uint8_t> RemoteLink::Feeder::publicKey() const { return core->publicKey; }

bool RemoteLink::Feeder::feed(const void* data, size_t n)
{
    if (ended)
        return false;
    ended = core->feed(static_cast<const char*>(data), n) == ConnCore::Step::stop;
    return !ended;
}

size_t RemoteLink::Feeder::pendingBytes() const { return core->lines.size(); }

std::vector<std::string> RemoteLink::Feeder::takeOutgoing()
{
    std::vector<std::string> records = core->outbox.drain();
    for (std::string& record : records)
        record.pop_back(); // the newline
    return records;
}
