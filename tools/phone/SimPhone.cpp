// The simulated phone's server: its threads, each computer's connection with its outgoing queue, the
// handshake and pairing decisions, and the public interface.

#include "PhoneParts.h"

using namespace simphone;

// Raises the count under eventLock before waking the waiters. waitFor samples the count before it
// tests its condition, so an event that lands between the test and the sleep still shows as a
// changed count and is not slept through.
void SimPhone::Impl::notify()
{
    {
        std::lock_guard<std::mutex> g(eventLock);
        ++events;
    }
    eventCv.notify_all();
}

// Runs the callback on whichever thread logs, so it can be entered from several threads. decide
// calls it with m held when the pairing file fails, so the callback must not call back into a
// method that locks m.
void SimPhone::Impl::log(const std::string& text)
{
    if (o.log)
        o.log(text);
}

// Makes a name sent by a computer fit for the log and the pairing list: cut to 60 code points,
// with control bytes turned into '?'. The casts matter: where char is signed, the bytes of a UTF-8
// letter are negative and would pass for control bytes.
std::string SimPhone::Impl::printable(const std::string& name)
{
    std::string out = firstCodePoints(name, 60);
    for (char& ch : out)
        if (uint8_t(ch) < 0x20 || uint8_t(ch) == 0x7f)
            ch = '?';
    return out;
}

tolva::Outbox::Options SimPhone::Impl::outboxOptions() const
{
    tolva::Outbox::Options out;
    out.maxBytes = maxQueuedBytes;
    out.drainMs = -1; // a slow computer that keeps taking bytes is served
    out.flushOnStop = true;
    if (o.fault == Fault::drop && o.faultRecord > 0)
    {
        // The first frame is the plain hi (or the eager burst), the sealed records follow.
        const uint64_t records = uint64_t(o.faultRecord);
        // With faultRecord 3 the test fails at 3 frames written and holds at 4, so the hi and
        // three sealed records leave before the end.
        out.endAfter = [records](uint64_t written) { return written > records; };
    }
    return out;
}

// Seals one line and queues it under a single hold of sealLock, so that records enter the queue in
// the order they were sealed, whichever thread sends. False means the session has no keys yet;
// true does not promise delivery.
bool SimPhone::Impl::sendSealed(PhoneConn& c, const std::string& line)
{
    std::lock_guard<std::mutex> g(c.sealLock);
    if (!c.session.ready)
        return false;
    // sealedSent counts from 0, so with faultRecord 2 the records 0 and 1 leave and everything
    // after them is swallowed.
    if (o.fault == Fault::hush && c.sealedSent >= o.faultRecord)
        return true; // gone quiet: nothing more leaves, and the connection stays
    std::string rec = c.session.seal(line);
    const int number = c.sealedSent++;
    // Swapping between 'A' and 'B' guarantees that the character really changes, whatever it was.
    // The record still has its length and its newline, so it arrives as a whole line that differs
    // from what was sealed.
    if (o.fault == Fault::tamperRecord && number == o.faultRecord && rec.size() > 2)
        rec[2] = rec[2] == 'A' ? 'B' : 'A';
    rec += '\n';
    c.out.push(std::move(rec));
    return true;
}

// Hands out shared pointers copied under m. The caller can then seal and queue without holding m,
// and a connection reaped meanwhile stays alive until the copy is gone.
std::vector<std::shared_ptr<PhoneConn>> SimPhone::Impl::welcomedConns()
{
    std::vector<std::shared_ptr<PhoneConn>> out;
    std::lock_guard<std::mutex> g(m);
    for (const auto& c : conns)
        if (c->welcomed && !c->done)
            out.push_back(c);
    return out;
}

// tickLoop and sendToAll hold orderLock around this call. A computer in the middle of join
// therefore gets its welcome and state first, and the broadcast after them.
void SimPhone::Impl::broadcast(const std::string& line)
{
    for (const auto& c : welcomedConns())
        sendSealed(*c, line);
}

// Sleeps on tickCv rather than plainly, because stop() sets the flag under tickLock and notifies:
// a pause of a second ends at once when the phone stops.
void SimPhone::Impl::pauseUnlessStopping(int ms)
{
    std::unique_lock<std::mutex> g(tickLock);
    tickCv.wait_for(g, std::chrono::milliseconds(ms), [this] { return stopping.load(); });
}

// Pours sealed records into one connection for the given seconds, either blocks of 700 KiB of
// control bytes or meter reports. It runs on the connection's own thread before the command loop,
// so commands from that computer wait unread until it returns.
void SimPhone::Impl::flood(PhoneConn& c, int seconds, bool controlBytes)
{
    const std::string control = controlBytes ? std::string(700 * 1024, '\x01') : std::string();
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (!stopping && Clock::now() < end && !c.done)
    {
        if (c.out.ended())
            return;
        // Above 1 MiB queued (1,048,576 bytes) it waits for the computer to take some. This keeps
        // the backlog near that size instead of letting it grow for the whole run; one batch may
        // still overshoot it.
        if (c.out.queuedBytes() > (size_t(1) << 20))
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (controlBytes)
        {
            sendSealed(c, control);
            continue;
        }
        std::string meters;
        {
            std::lock_guard<std::mutex> g(m);
            meters = wire::lineOf(meterMessageLocked());
        }
        // One report is built under m and sent a hundred times, each copy sealed as its own
        // record, so that building the text does not limit the rate or keep m busy.
        for (int i = 0; i < 100; ++i)
            sendSealed(c, meters);
    }
}

// Gives the next whole line, from what is already buffered before anything is read. A line that
// has arrived is thus delivered even if the deadline has just passed. False covers an overlong
// line, the deadline, a stop, and the end or failure of the socket; an unfinished line is then
// dropped.
bool SimPhone::Impl::readLine(PhoneConn& c, wire::LineFramer& lines, std::string& line, Clock::time_point deadline)
{
    for (;;)
    {
        if (lines.next(line))
            return true;
        if (lines.overlong())
            return false;
        if (stopping || Clock::now() >= deadline)
            return false;
        // Waits in slices of pollMs so that the stop flag and the deadline are looked at again
        // even when the computer sends nothing.
        const tolva::Wait w = c.sock.waitReadable(pollMs);
        if (w == tolva::Wait::timeout)
            continue;
        if (w == tolva::Wait::error)
            return false;
        char buf[4096];
        const long n = c.sock.read(buf, sizeof buf);
        // Readiness is a hint: a read may still find nothing, and that must not be taken for the
        // end of the connection.
        if (n == tolva::TcpSocket::wouldBlock)
            continue;
        if (n <= 0)
            return false;
        lines.append(buf, size_t(n));
        if (o.fault == Fault::slowReader && c.welcomed)
            pauseUnlessStopping(1000); // 4 KB a second: about 8 KB every 2 s
    }
}

// Queues text unsealed, for what goes out before the session has keys: the hi, a refusal, the
// faulty answers. The caller supplies the newline.
void SimPhone::Impl::writePlain(PhoneConn& c, const std::string& text) { c.out.push(text); }

json SimPhone::Impl::welcomeFor(PhoneConn& c, const std::string& token, const std::string& sproof)
{
    return wire::welcome(c.tag, o.name, o.version, phoneId, token, sproof);
}

// Sends the opening sequence of a session: welcome, state and, for versions with a dock, the dock
// message. The caller holds orderLock from before the state is read until welcomed is set, so no
// broadcast falls between the snapshot and the first live update. m is released before sealing
// starts.
void SimPhone::Impl::join(PhoneConn& c, const json& welcome)
{
    std::string state, ctl;
    {
        std::lock_guard<std::mutex> g(m);
        state = wire::lineOf(stateMessageLocked());
        ctl = wire::lineOf(ctlMessageLocked());
    }
    std::string welcomeText = wire::lineOf(welcome);
    if (o.fault == Fault::deepWelcome)
    {
        // Written as text: the phone's own JSON must not recurse through it either.
        constexpr size_t depth = 100000;
        // The last character is the closing brace of the welcome, so the insertion makes one more
        // member: 100000 opening brackets followed by as many closing ones.
        welcomeText.insert(welcomeText.size() - 1, ",\"x\":" + std::string(depth, '[') + std::string(depth, ']'));
    }
    sendSealed(c, welcomeText);
    sendSealed(c, state);
    if (hasDock(o.version))
        sendSealed(c, ctl);
    // Set last, because welcomedConns picks by this flag: set earlier, it would let broadcasts in
    // ahead of the welcome.
    c.welcomed = true;
}

// Chooses how a computer gets in: by the proof of an earlier pairing, or else by the typed code.
// It returns the welcome to send, or a null value for a refusal, with why filled when there is a
// reason to pass on. A proof that fails is not final; it falls through to the code, so a computer
// whose pairing was forgotten can pair again.
json SimPhone::Impl::decide(PhoneConn& c, const json& hello, std::string& why)
{
    const std::string id = wire::stringMember(hello, "id");
    const std::string proof = wire::stringMember(hello, "proof");
    c.name = printable(wire::stringMember(hello, "name"));
    const auto& th = c.session.transcriptHash;

    if (!proof.empty())
    {
        std::string key;
        {
            std::lock_guard<std::mutex> g(m);
            for (const auto& p : pairs)
                if (p.id == id)
                    key = p.key;
        }
        if (!key.empty())
        {
            const std::vector<uint8_t> k(key.begin(), key.end());
            // The proof is computed over this connection's transcript hash, so one made for
            // another handshake does not match. This path skips codeAccepted, which lets a paired
            // computer return during the pause for wrong codes.
            if (rcrypto::sameText(proof, wire::desktopProof(k, th)))
            {
                std::string sproof = wire::phoneProof(k, th);
                // Changes '0' to '1' and anything else to '0', so the first digit is certain to
                // differ.
                if (o.fault == Fault::wrongSproof)
                    sproof[0] = sproof[0] == '0' ? '1' : '0';
                log("Computer \"" + c.name + "\" reconnected with its pairing.");
                return welcomeFor(c, "", sproof);
            }
        }
    }

    if (!codeAccepted(c, wire::stringMember(hello, "code"), why))
        return json();
    const std::string token = randomHex(32);
    // Pairings are looked up by id, so one without an id could not be found again; the right code
    // alone is not enough.
    if (token.empty() || id.empty())
        return json();
    {
        std::lock_guard<std::mutex> g(m);
        const std::string key = [&] {
            const auto k = wire::proofKey(token);
            return std::string(k.begin(), k.end());
        }();
        // Pairing again under the same id replaces the old entry, which keeps one key per id. What
        // is kept is the key derived from the token; the token itself goes to the computer in the
        // welcome.
        std::erase_if(pairs, [&](const PairedComputer& p) { return p.id == id; });
        pairs.push_back({id, c.name, key});
        // A failed write does not undo the pairing: it holds in memory while the phone runs, and
        // the welcome is still sent.
        if (!savePairingsLocked())
            log("The pairing file could not be written.");
    }
    log("Computer \"" + c.name + "\" paired by code.");
    // Left empty outside the fault: on this path the computer gets a new token, and the phone
    // sends a proof only for a pairing that both sides already had.
    std::string sproof;
    if (o.fault == Fault::wrongSproof)
        sproof = randomHex(32);
    return welcomeFor(c, token, sproof);
}

namespace
{
// The phone's own words for its pause, so a computer can tell it from a wrong code.
std::string pauseReason(Clock::duration left)
{
    // Rounds up to whole seconds and shows at least 1: 1500 ms gives 2 and 1 ms gives 1. Rounding
    // down would invite a try while the pause still holds.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
    return "Terlalu banyak kode salah, coba lagi dalam " + std::to_string(std::max<long long>(1, (ms + 999) / 1000)) +
           " detik";
}
} // namespace

// Checks a typed code under m against state shared by all connections, so reconnecting does not
// start the count afresh. With a limit of 5, four wrong codes are plainly refused; the fifth
// starts the pause and sets the count back to 0. why stays empty for a plain wrong code.
bool SimPhone::Impl::codeAccepted(PhoneConn& c, const std::string& typed, std::string& why)
{
    std::string told;
    {
        std::lock_guard<std::mutex> g(m);
        // Tested before the code is compared: during the pause the right code is refused too, and
        // tries made then are not counted.
        if (Clock::now() < lockedUntil)
        {
            why = pauseReason(lockedUntil - Clock::now());
            told = "Computer \"" + c.name + "\" was refused: no code is taken during the pause.";
        }
        else if (rcrypto::sameText(typed, code))
        {
            wrongCodes = 0;
            return true;
        }
        else if (++wrongCodes < o.wrongCodeLimit)
        {
            told = "Computer \"" + c.name + "\" was refused (wrong code).";
        }
        else
        {
            wrongCodes = 0;
            lockedUntil = Clock::now() + std::chrono::milliseconds(o.lockoutMs);
            why = pauseReason(lockedUntil - Clock::now());
            // A code fixed in the options stays; a generated one is replaced, so guesses made
            // before the pause tell nothing about the code after it. If the generator fails, the
            // old code remains in force.
            if (o.code.empty())
            {
                const std::string fresh = randomCode();
                if (!fresh.empty())
                    code = fresh;
            }
            told = "Computer \"" + c.name + "\" was refused (wrong code). Too many wrong codes: " +
                   (o.code.empty() ? "the new code is " + code : std::string("the code stays")) +
                   "; codes are taken again in " + std::to_string((o.lockoutMs + 999) / 1000) + " s.";
        }
    }
    // Logged after m is released, so that the callback does not run under the lock here.
    log(told);
    return false;
}

// Plays the faults that replace the normal answer to the hi. True tells serve that the connection
// is finished with, false that the handshake goes on.
bool SimPhone::Impl::answeredHiByFault(PhoneConn& c, wire::LineFramer& lines, std::string& line)
{
    switch (simphone::faultMode(o.fault).atHi)
    {
        case simphone::HiAnswer::hi:
            return false;
        case simphone::HiAnswer::denied:
            writePlain(c, wire::deniedLine(o.faultText) + "\n");
            return true;
        case simphone::HiAnswer::oldWelcome:
            writePlain(c, wire::lineOf(json {{"t", "welcome"}, {"name", o.name}, {"ver", "0.9.0"}}) + "\n");
            return true;
        case simphone::HiAnswer::raw:
            writePlain(c, o.faultText + "\n");
            break;
        case simphone::HiAnswer::nothing:
            break;
    }
    // For the raw and the silent answer the connection is held open: lines are read and thrown
    // away until the computer leaves or the phone stops, so the computer has to find out by itself
    // that no handshake is coming.
    while (readLine(c, lines, line))
    {
    }
    return true;
}

// Carries one connection from the hi to its last command. Returning at any point ends it: runConn
// then flushes what is queued and shuts the socket, so a refusal only needs to be queued before
// the return.
void SimPhone::Impl::serve(PhoneConn& c)
{
    wire::LineFramer lines;
    std::string line;
    if (o.fault == Fault::drop && o.faultRecord == 0)
        return;
    // 1. The computer's plain hi. An idle connection must not hold a place for ever.
    const auto handshakeEnds = Clock::now() + std::chrono::milliseconds(o.hiTimeoutMs);
    if (!readLine(c, lines, line, handshakeEnds))
        return;
    if (answeredHiByFault(c, lines, line))
        return;
    const std::vector<uint8_t> peerKey = wire::hiKey(wire::parseObject(line));
    if (peerKey.empty())
    {
        writePlain(c, wire::deniedLine() + "\n");
        return;
    }
    // 2. Our own key, the shared secret, the session (responder side).
    std::vector<uint8_t> secret, pub(32), shared(32);
    if (!randomBytes(secret, 32))
        return;
    rcrypto::c25519::scalarmult(pub.data(), secret.data(), rcrypto::c25519::basePoint);
    rcrypto::c25519::scalarmult(shared.data(), secret.data(), peerKey.data());
    // The secret key is needed for the two multiplications above and nothing else, so it is wiped
    // at once, as the shared secret is after the derivation.
    rcrypto::wipe(secret);
    // With X25519 certain peer keys give an all-zero result whatever our secret is. Such a session
    // would have keys known to anyone, so the connection ends here.
    if (rcrypto::allZero(shared.data(), shared.size()))
        return;
    {
        // sendSealed reads the session under the same lock, so it sees either no keys or the
        // complete ones.
        std::lock_guard<std::mutex> g(c.sealLock);
        c.session.derive(shared, peerKey, pub, false);
    }
    rcrypto::wipe(shared);
    const std::string myHi = wire::hiLine(pub) + "\n";

    if (o.fault == Fault::eager)
    {
        // Everything in one write: the desktop must finish its keys before opening the rest.
        std::lock_guard<std::mutex> order(orderLock);
        std::string burst = myHi;
        {
            // These locks nest in the order orderLock, m, sealLock. Code that needs more than one
            // of them must keep to that order, or two threads can block each other.
            std::lock_guard<std::mutex> g(m);
            std::lock_guard<std::mutex> w(c.sealLock);
            burst += c.session.seal(wire::lineOf(welcomeFor(c, "", ""))) + "\n";
            burst += c.session.seal(wire::lineOf(stateMessageLocked())) + "\n";
            // The two records were sealed without sendSealed, so they are counted here to keep the
            // record numbers of the other faults right.
            c.sealedSent += 2;
        }
        writePlain(c, burst);
        // With this set, the hello is still read and recorded below, but the decision and the
        // second welcome are skipped.
        c.welcomed = true;
    }
    else
        writePlain(c, myHi);

    // 3. The sealed hello.
    if (!readLine(c, lines, line, handshakeEnds))
        return;
    std::string plain;
    if (!c.session.open(line, plain))
        return;
    const json hello = wire::parseObject(plain);
    std::string early;
    {
        std::lock_guard<std::mutex> g(m);
        // Stored before the decision, so lastHello also shows a hello that gets refused.
        lastHelloText = plain;
        if (o.fault == Fault::stateFirst)
            early = wire::lineOf(stateMessageLocked());
    }
    notify();
    // The text was built under m but is sealed after its release. It goes out before the welcome,
    // which is the wrong order this fault is meant to produce.
    if (!early.empty())
        sendSealed(c, early);
    if (!c.welcomed)
    {
        json welcome;
        std::string why; // empty for a wrong code: the computer says that in its own words
        if (o.fault != Fault::refuseHello && wire::isHello(hello))
            welcome = decide(c, hello, why);
        // Null stands for the refuseHello fault, for a hello of the wrong form, and for a refusal
        // by decide. The answer is sealed, since both sides have keys by now.
        if (welcome.is_null())
        {
            sendSealed(c, wire::deniedLine(why));
            return;
        }
        std::lock_guard<std::mutex> order(orderLock);
        join(c, welcome);
        log("Computer \"" + c.name + "\" connected.");
    }
    notify();
    if (o.fault == Fault::flood || o.fault == Fault::controlFlood)
        flood(c, o.faultRecord > 0 ? o.faultRecord : 5, o.fault == Fault::controlFlood);

    // 4. Commands until the computer leaves.
    while (readLine(c, lines, line))
    {
        if (!c.session.open(line, plain))
            return;
        if (!plain.empty())
            command(c.tag, plain);
    }
}

// Body of a connection's thread. The outbox is stopped before the socket is shut, because stopping
// it is what flushes the queue. Once done is set this thread must not lock m: reapLocked may
// already be joining it with m held, and both would wait for ever.
void SimPhone::Impl::runConn(const std::shared_ptr<PhoneConn>& c)
{
    c->out.start();
    serve(*c);
    c->out.stop(); // what is queued (a refusal, say) still goes out
    c->sock.shutdown();
    const bool was = c->welcomed;
    c->done = true;
    if (was)
        log("Computer \"" + c->name + "\" disconnected.");
    notify();
}

// Needs m held. The join comes before the erase, because destroying a std::thread that is still
// joinable ends the program; it is short, since done is set among the thread's last steps.
void SimPhone::Impl::reapLocked()
{
    for (auto it = conns.begin(); it != conns.end();)
    {
        if ((*it)->done)
        {
            if ((*it)->thread.joinable())
                (*it)->thread.join();
            (*it)->sock.close();
            it = conns.erase(it);
        }
        else
            ++it;
    }
}

// Sockets that never finish the handshake must not keep out a computer that has the code. When
// every place is taken, a connection still in its handshake gives way: the oldest one of the
// address that holds the most of them, so one host knocking often cannot push out another.
// True when there is a place for one more.
bool SimPhone::Impl::makeRoomLocked()
{
    // At least one place, even if the option is zero or negative.
    const size_t places = size_t(std::max(1, o.maxComputers));
    size_t taken = 0;
    std::map<std::string, std::vector<PhoneConn*>> waiting; // by address, oldest first
    for (const auto& c : conns)
    {
        // A connection told to give way stops counting at once, though it stays in the list until
        // its thread ends. Without this, the next arrival would find the places still full and
        // push out another one.
        if (c->done || c->givenWay)
            continue;
        ++taken;
        if (!c->welcomed)
            waiting[c->peer].push_back(c.get());
    }
    if (taken < places)
        return true;
    PhoneConn* victim = nullptr;
    size_t most = 0;
    // Say there are four places, one in session, two waiting from address A and one from B: the
    // older of A's two gives way. On a tie the strict comparison keeps the address that sorts
    // first. With every place in session there is no victim, and the newcomer is turned away.
    for (const auto& [address, list] : waiting)
        if (list.size() > most)
        {
            most = list.size();
            victim = list.front();
        }
    if (victim == nullptr)
        return false;
    victim->givenWay = true;
    victim->sock.shutdown(); // its thread sees the end at once and finishes
    return true;
}

// Takes in connections and gives each a thread. The connection object is made before the wait so
// that accept can fill its socket and address; a round without a caller just drops it.
void SimPhone::Impl::acceptLoop()
{
    while (!stopping)
    {
        auto c = std::make_shared<PhoneConn>(outboxOptions());
        const tolva::Wait w = listener.accept(c->sock, pollMs, &c->peer);
        {
            std::lock_guard<std::mutex> g(m);
            // Done every round, also after a timeout, so finished threads are joined even when
            // nobody new connects.
            reapLocked();
        }
        if (w == tolva::Wait::error)
        {
            if (stopping)
                break;
            // Out of descriptors (or a passing failure): the waiting connection stays
            // queued, so wait a moment rather than spin, and keep accepting.
            std::unique_lock<std::mutex> g(tickLock);
            tickCv.wait_for(g, std::chrono::milliseconds(pollMs), [this] { return stopping.load(); });
            continue;
        }
        if (w != tolva::Wait::ready)
            continue;
        c->tag = randomHex(4);
        {
            std::lock_guard<std::mutex> g(m);
            // Counts the connections turned away below as well.
            ++accepted;
            if (!makeRoomLocked())
            {
                c->sock.close(); // full of computers in session: this one is turned away at once
                continue;
            }
            conns.push_back(c);
            // Started while m is held, so neither reapLocked nor stop can find the entry in the
            // list before its thread is stored in it.
            c->thread = std::thread([this, c] { runConn(c); });
        }
        notify();
    }
}

void SimPhone::Impl::spoofBeacons(int senders)
{
    for (int i = 0; i < senders && !stopping; ++i)
    {
        tolva::UdpSocket from;
        const std::string address = "127.3." + std::to_string(i / 250) + "." + std::to_string(1 + i % 250);
        if (!from.bind(address, 0, false))
            continue;
        const std::string fake = wire::beaconLine("HP " + std::to_string(i), o.version, randomHex(16), boundPort);
        from.sendTo(o.beaconAddress, o.beaconPort, fake.data(), fake.size());
    }
}

// The text is made once, since name, version, id and port do not change while the phone runs. The
// wait ends early when stop() notifies.
void SimPhone::Impl::beaconLoop()
{
    const std::string text = beacon();
    while (!stopping)
    {
        beaconSocket.sendTo(o.beaconAddress, o.beaconPort, text.data(), text.size());
        if (o.fault == Fault::spoofBeacons)
            spoofBeacons(o.faultRecord > 0 ? o.faultRecord : 2000);
        std::unique_lock<std::mutex> g(tickLock);
        tickCv.wait_for(g, std::chrono::milliseconds(o.beaconIntervalMs), [this] { return stopping.load(); });
    }
}

// Drives what the phone does by itself: ending pads, sending meter reports, making its own
// changes. Each round holds orderLock throughout, but takes m just to read and update state and
// lets it go before sending.
void SimPhone::Impl::tickLoop()
{
    auto nextMeter = Clock::now();
    auto nextChange = Clock::now() + std::chrono::milliseconds(o.ownChangeIntervalMs);
    while (!stopping)
    {
        const auto now = Clock::now();
        auto until = now + std::chrono::milliseconds(pollMs);
        {
            std::lock_guard<std::mutex> order(orderLock);
            bool padsEnded = false, padsPlaying = false;
            std::string meters;
            {
                std::lock_guard<std::mutex> g(m);
                for (int i = 0; i < dockSize; ++i)
                    if ((playing & (1u << i)) && padEnds[i] <= now)
                    {
                        // Bit i of playing stands for pad i; clearing it here is what ends the
                        // pad, and sendCtl below tells the computers.
                        playing &= ~(1u << i);
                        padsEnded = true;
                    }
                if (o.meterIntervalMs > 0 && now >= nextMeter)
                {
                    meters = wire::lineOf(meterMessageLocked());
                    // Counted from now rather than from the time it was due, so a late round is
                    // followed by a normal interval and not by a burst of missed reports.
                    nextMeter = now + std::chrono::milliseconds(o.meterIntervalMs);
                    padsPlaying = playing != 0;
                }
                for (int i = 0; i < dockSize; ++i)
                    if (playing & (1u << i))
                        until = std::min(until, padEnds[i]);
            }
            // While a pad plays the dock goes out with every meter report, ten times a
            // second: the load the desktop's dock has to keep up with.
            if (padsEnded || padsPlaying)
                sendCtl();
            if (!meters.empty())
                broadcast(meters);
            if (o.ownChangeIntervalMs > 0 && now >= nextChange)
            {
                ownChange();
                nextChange = now + std::chrono::milliseconds(o.ownChangeIntervalMs);
            }
        }
        // Sleep to the next thing due, at most pollMs; a pad started meanwhile is seen then.
        if (o.meterIntervalMs > 0)
            until = std::min(until, nextMeter);
        if (o.ownChangeIntervalMs > 0)
            until = std::min(until, nextChange);
        std::unique_lock<std::mutex> g(tickLock);
        tickCv.wait_until(g, until, [this] { return stopping.load(); });
    }
}

// Moves a random strip's fader as if somebody touched the phone, leaving out strips named in
// LOCKS. tickLoop holds orderLock for it; m is released before applyP, which is called with the
// same locks as in changeOnPhone.
void SimPhone::Impl::ownChange()
{
    std::string key;
    double value = 0;
    {
        std::lock_guard<std::mutex> g(m);
        std::vector<std::string> free;
        const auto locks = st.find("LOCKS");
        for (const auto& s : strips)
        {
            bool locked = false;
            if (locks != st.end() && locks->is_array())
                for (const auto& x : *locks)
                    locked = locked || (x.is_string() && x.get<std::string>() == s.name);
            if (!locked)
                free.push_back(s.name);
        }
        // Needed before the draw: with no free strip, size() - 1 would wrap round to a huge index.
        if (free.empty())
            return;
        std::uniform_int_distribution<size_t> pick(0, free.size() - 1);
        std::uniform_int_distribution<int> step(-6, 6);
        key = "FADER|" + free[pick(sim)];
        // A step moves the fader by -3 to +3 in halves, within -60 to 6: from 5.0 a step of +3
        // gives 6.0, not 8.0. A step of 0 is possible and still counts as a change.
        value = std::clamp(numberAt(st, key, 0) + step(sim) * 0.5, -60.0, 6.0);
        ++ownChanges;
    }
    applyP(key, value, "");
}

std::string SimPhone::Impl::beacon() const
{
    return wire::beaconLine(firstCodePoints(o.name, 60), o.version, phoneId, boundPort);
}



// ---- SimPhone ---------------------------------------------------------------------------------

SimPhone::SimPhone(Options options) : impl(std::make_unique<Impl>(std::move(options))) {}

// Stops first, because the threads use Impl by reference and must be joined before it goes away.
SimPhone::~SimPhone() { stop(); }

// Checks the options, prepares id and pairings, opens the sockets and starts the threads last, so
// a failure before that has no thread to undo. On failure it returns false with the reason in
// error(); calling it while running changes nothing.
bool SimPhone::start()
{
    Impl& d = *impl;
    if (d.running)
        return true;
    d.err.clear();
    const Options& o = d.o;
    if (!o.allowNetwork && !tolva::isLoopbackAddress(o.listenAddress))
        return d.err = "listening on " + o.listenAddress + " needs the network option", false;
    if (!o.allowNetwork && o.beaconIntervalMs > 0 && !tolva::isLoopbackAddress(o.beaconAddress))
        return d.err = "beacons to " + o.beaconAddress + " need the network option", false;
    if (!o.code.empty() && !isSixDigits(o.code))
        return d.err = "the code must be six digits", false;
    d.code = o.code.empty() ? randomCode() : o.code;
    if (d.code.empty())
        return d.err = "the system random generator failed", false;

    d.phoneId = wire::hexOnly(o.uid, 32);
    d.pairs.clear();
    if (!d.loadPairings())
        return false;
    // Looked at after loadPairings, so an id is made up just when neither the option nor the
    // loading supplied one.
    const bool newId = d.phoneId.empty();
    if (newId)
        d.phoneId = randomHex(16);
    if (d.phoneId.empty())
        return d.err = "the system random generator failed", false;
    if (newId && !o.stateFile.empty())
    {
        std::lock_guard<std::mutex> g(d.m);
        // A new id is written before the phone listens, so a file that cannot be written stops the
        // start instead of losing the id later.
        if (!d.savePairingsLocked())
            return d.err = "pairing file cannot be written: " + o.stateFile, false;
    }

    if (!d.listener.listen(o.listenAddress, o.port))
        return d.err = "cannot listen on " + o.listenAddress + ":" + std::to_string(o.port), false;
    // Read back from the socket, because with port 0 the system chooses the number.
    d.boundPort = d.listener.localPort();
    if (o.beaconIntervalMs > 0)
    {
        // Loopback beacons leave from the phone's own loopback address, as a phone's beacons
        // leave from the address it listens on; only the network option may broadcast.
        const std::string from = o.allowNetwork ? "" : o.listenAddress;
        if (!d.beaconSocket.bind(from, 0, o.allowNetwork))
        {
            d.listener.close();
            return d.err = "cannot open the beacon socket", false;
        }
    }

    std::vector<uint8_t> seed;
    randomBytes(seed, 4);
    d.sim.seed(uint32_t(seed[0]) << 24 | uint32_t(seed[1]) << 16 | uint32_t(seed[2]) << 8 | seed[3]);
    d.st = json::object();
    d.byp = json::object();
    d.stateSized = false;
    d.initState();
    d.playing = 0;
    // Cleared before the threads start; after an earlier stop() the flag is still set and their
    // loops would end at once.
    d.stopping = false;
    d.acceptThread = std::thread([&d] { d.acceptLoop(); });
    if (o.beaconIntervalMs > 0)
        d.beaconThread = std::thread([&d] { d.beaconLoop(); });
    d.tickThread = std::thread([&d] { d.tickLoop(); });
    d.running = true;
    return true;
}

// Ends the threads in an order that lets none be missed: the accept thread first, so no connection
// can join the list any more, then the connections. Does nothing when the phone is not running.
void SimPhone::stop()
{
    Impl& d = *impl;
    if (!d.running)
        return;
    {
        // Set under tickLock, so a thread that has just tested the flag and is about to sleep
        // cannot miss the notification.
        std::lock_guard<std::mutex> g(d.tickLock);
        d.stopping = true;
    }
    d.tickCv.notify_all();
    d.listener.shutdown();
    d.beaconSocket.shutdown();
    if (d.acceptThread.joinable())
        d.acceptThread.join();
    if (d.beaconThread.joinable())
        d.beaconThread.join();
    if (d.tickThread.joinable())
        d.tickThread.join();
    std::list<std::shared_ptr<PhoneConn>> all;
    {
        std::lock_guard<std::mutex> g(d.m);
        // The list is taken out under m and the joins happen without it, because connection
        // threads lock m on their way and would otherwise block the join.
        all.swap(d.conns);
    }
    // Every socket is shut before the first join, so the threads finish side by side. Closing
    // waits until a thread has ended, so that it does not go on using a closed socket.
    for (auto& c : all)
        c->sock.shutdown();
    for (auto& c : all)
    {
        if (c->thread.joinable())
            c->thread.join();
        c->sock.close();
    }
    d.listener.close();
    d.beaconSocket.close();
    d.running = false;
    d.notify();
}

const std::string& SimPhone::error() const { return impl->err; }
int SimPhone::port() const { return impl->boundPort; }
uint64_t SimPhone::ownChangeCount() const
{
    std::lock_guard<std::mutex> g(impl->m);
    return impl->ownChanges;
}

std::string SimPhone::code() const
{
    std::lock_guard<std::mutex> g(impl->m);
    return impl->code;
}
std::string SimPhone::uid() const { return impl->phoneId; }
std::string SimPhone::beaconText() const { return impl->beacon(); }

// Leaves out connections still in the handshake, and finished ones that reapLocked has not yet
// removed.
int SimPhone::connectedCount() const
{
    std::lock_guard<std::mutex> g(impl->m);
    int n = 0;
    for (const auto& c : impl->conns)
        n += c->welcomed && !c->done;
    return n;
}

int SimPhone::acceptedCount() const
{
    std::lock_guard<std::mutex> g(impl->m);
    return impl->accepted;
}

// Gives ids and names; the keys stay inside.
std::vector<SimPhone::Paired> SimPhone::paired() const
{
    std::lock_guard<std::mutex> g(impl->m);
    std::vector<Paired> out;
    for (const auto& p : impl->pairs)
        out.push_back({p.id, p.name});
    return out;
}

bool SimPhone::isPaired(const std::string& clientId) const
{
    std::lock_guard<std::mutex> g(impl->m);
    for (const auto& p : impl->pairs)
        if (p.id == clientId)
            return true;
    return false;
}

// Closes no connection. The list is consulted when a hello arrives, so a computer in session
// stays, and the next time it connects it needs the code.
void SimPhone::forgetPairings()
{
    std::lock_guard<std::mutex> g(impl->m);
    impl->pairs.clear();
    impl->savePairingsLocked();
}

std::string SimPhone::lastHello() const
{
    std::lock_guard<std::mutex> g(impl->m);
    return impl->lastHelloText;
}

std::vector<std::string> SimPhone::received() const
{
    std::lock_guard<std::mutex> g(impl->m);
    return {impl->lines.begin(), impl->lines.end()};
}

std::string SimPhone::lastReceived() const
{
    std::lock_guard<std::mutex> g(impl->m);
    return impl->lines.empty() ? std::string() : impl->lines.back();
}

// Waits until pred holds or the time is up. pred runs without eventLock, so it may call the
// getters of this class, and it is tested once more at the deadline so a late change still counts.
bool SimPhone::waitFor(const std::function<bool()>& pred, int timeoutMs) const
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        uint64_t seen;
        {
            std::lock_guard<std::mutex> g(impl->eventLock);
            // Must be read before pred runs: a change during the test then makes the wait below
            // return at once.
            seen = impl->events;
        }
        if (pred())
            return true;
        std::unique_lock<std::mutex> g(impl->eventLock);
        // Bounded slices too, so a condition that changes without an event is still seen.
        const auto slice = std::min(deadline, Clock::now() + std::chrono::milliseconds(50));
        impl->eventCv.wait_until(g, slice, [&] { return impl->events != seen; });
        if (Clock::now() >= deadline)
        {
            g.unlock();
            return pred();
        }
    }
}

namespace
{
// Text that is not valid JSON is taken as a plain string: -6 becomes a number, while Hall becomes
// the string "Hall". No exception is thrown.
json parseValue(const std::string& valueJson)
{
    json v = json::parse(valueJson, nullptr, false);
    return v.is_discarded() ? json(valueJson) : v;
}
} // namespace

// The empty tag marks a change made on the phone itself, as in ownChange, where a computer's
// command carries that connection's tag. orderLock keeps the change in line with joins and other
// broadcasts.
void SimPhone::changeOnPhone(const std::string& key, const std::string& valueJson)
{
    std::lock_guard<std::mutex> order(impl->orderLock);
    impl->applyP(key, parseValue(valueJson), "");
}

void SimPhone::setOnPhone(const std::string& plugin, const std::string& param, const std::string& valueJson)
{
    std::lock_guard<std::mutex> order(impl->orderLock);
    impl->applySet(plugin, param, parseValue(valueJson), "");
}

void SimPhone::bypassOnPhone(const std::string& plugin, bool flag)
{
    std::lock_guard<std::mutex> order(impl->orderLock);
    impl->applyByp(plugin, flag, "");
}

// Goes the way of a line already opened in serve, without a connection or a seal. No orderLock is
// taken here, just as serve takes none around command.
void SimPhone::applyFromComputer(const std::string& line, const std::string& tag)
{
    impl->command(tag, line);
}

// Sends the line as it stands to the welcomed computers; the phone's own state is not changed by
// it.
void SimPhone::sendToAll(const std::string& line)
{
    std::lock_guard<std::mutex> order(impl->orderLock);
    impl->broadcast(line);
}

// A key that does not exist gives the text null, the same as a stored null.
std::string SimPhone::stateValue(const std::string& key) const
{
    std::lock_guard<std::mutex> g(impl->m);
    const auto it = impl->st.find(key);
    return it == impl->st.end() ? "null" : wire::lineOf(*it);
}

// A plugin without an entry, or with one that is not a boolean, counts as not bypassed.
bool SimPhone::bypassed(const std::string& plugin) const
{
    std::lock_guard<std::mutex> g(impl->m);
    const auto it = impl->byp.find(plugin);
    return it != impl->byp.end() && it->is_boolean() && it->get<bool>();
}

// Built by the same function as the state that join sends, so it shows what a computer joining now
// would get.
std::string SimPhone::stateMessage() const
{
    std::lock_guard<std::mutex> g(impl->m);
    return wire::lineOf(impl->stateMessageLocked());
}

std::string SimPhone::ctlMessage() const
{
    std::lock_guard<std::mutex> g(impl->m);
    return wire::lineOf(impl->ctlMessageLocked());
}

std::string SimPhone::meterMessage() const
{
    std::lock_guard<std::mutex> g(impl->m);
    return wire::lineOf(impl->meterMessageLocked());
}
