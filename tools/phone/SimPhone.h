// A simulated phone: the peer of the desktop's phone link, running in-process on real sockets.
//
// It announces itself by UDP beacon, accepts any number of computers over TCP, runs the phone's
// half of the handshake (session flag false), pairs by its 6-digit code or checks a stored
// pairing's proof, and then keeps a mixer state that it sends, applies and echoes like the phone
// app does: "welcome", "state", "p"/"set"/"byp" with "o", meters ("m") ten times a second and
// the dock ("ctl"). Fault modes let tests provoke every failure the desktop must handle.
//
// By default everything stays on loopback: it listens on 127.0.0.1 and beacons to
// 127.0.0.1:47831. Any other address is refused by start() unless `allowNetwork` is set, which
// only the program's explicit command-line option does.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class SimPhone
{
public:
    // Ways to misbehave, for tests of the desktop's failure handling.
    enum class Fault
    {
        none,
        refuseHi,      // answers the plain hi with a plain "denied" ("why" = faultText unless empty)
        refuseHello,   // answers every sealed hello with a sealed "denied"
        wrongSproof,   // the welcome's "sproof" is off by one digit (also sent when no proof came)
        tamperRecord,  // sealed record number faultRecord (0 = the welcome) goes out with one byte changed
        oldVersion,    // answers the hi with a plain welcome object, as phone apps before the handshake did
        rawHiAnswer,   // answers the hi with faultText verbatim (a bad "epk", a zero key, not JSON...)
        stateFirst,    // sends a sealed "state" before its welcome
        eager,         // sends its hi, a sealed welcome (no token) and the state in one write,
                       // without waiting for the hello
        silent,        // accepts the connection, reads, never answers
        drop,          // closes the connection after faultRecord sealed records (0 = instead of its hi)
        deepWelcome,   // its welcome carries a member nested 100,000 deep (about 200 KB)
        flood,         // after the welcome, sends meter lines flat out for faultRecord seconds (0: 5)
        controlFlood,  // the same with lines of 700 KB of the byte 0x01, what costs most to escape
        slowReader,    // after the welcome, reads the computer's bytes at about 8 KB every 2 s
        spoofBeacons,  // beacons also from faultRecord (0: 2000) made-up loopback addresses 127.3.x.y
        hush,          // sends nothing more after faultRecord sealed records, but keeps the connection
                       // open and reads on: a link gone quiet, as when Wi-Fi drops without a reset
    };

    struct Options
    {
        std::string name = "HP Simulasi";      // "name" of the beacon and welcome
        std::string uid;                       // phone id (hex, up to 32); empty: kept in the state file, else random
        std::string version = "1.0.0";         // "ver"; below 1.0.0 the phone has no dock and sends no "ctl"
        std::string listenAddress = "127.0.0.1";
        int port = 47830;                      // TCP port; 0 picks a free one (see port())
        std::string beaconAddress = "127.0.0.1";
        int beaconPort = 47831;
        int beaconIntervalMs = 1000;           // 0: no beacons
        bool allowNetwork = false;             // permits non-loopback addresses and broadcasting
        std::string code;                      // fixed 6-digit code; empty: a random one
        std::string stateFile;                 // pairing file of this phone; empty: pairings kept in memory only
        int meterIntervalMs = 100;             // 0: no meters
        int ownChangeIntervalMs = 0;           // a change of its own (a fader nudge) this often; 0: never
        int padPlayMs = 3000;                  // how long a pad plays
        Fault fault = Fault::none;
        std::string faultText;                 // "why" of refuseHi, the line of rawHiAnswer
        int faultRecord = 0;                   // record number for tamperRecord and drop
        // Against guessing and hoarding: after this many wrong codes in a row the phone makes a
        // new code (unless `code` fixes it) and refuses every code for lockoutMs.
        int wrongCodeLimit = 3;
        int lockoutMs = 10000;
        int maxComputers = 16;                 // connections served at once; more are closed at once
        int hiTimeoutMs = 10000;               // a computer must have sent its hi and hello by then
        // Events worth telling the user (a computer paired, connected, left). Never carries a secret.
        std::function<void(const std::string&)> log;
    };

    // One computer this phone has paired with (from the pairing file).
    struct Paired
    {
        std::string id;    // the computer's client id from its hello
        std::string name;  // the computer's name from its hello
    };

    explicit SimPhone(Options options);
    ~SimPhone();  // stops
    SimPhone(const SimPhone&) = delete;
    SimPhone& operator=(const SimPhone&) = delete;

    // Binds the TCP port and the beacon socket, loads the pairing file and starts the threads.
    // False (with error() telling why) when a port cannot be had, an address is not allowed or
    // the pairing file is unreadable.
    bool start();
    // Closes every connection and ends every thread; bounded, idempotent.
    void stop();
    const std::string& error() const;

    int port() const;                // the TCP port actually bound
    std::string code() const;        // the 6-digit pairing code (shown to the user)
    std::string uid() const;         // the phone id
    std::string beaconText() const;  // the JSON payload of one beacon

    // Computers that completed the handshake and are still connected.
    int connectedCount() const;
    // TCP connections accepted so far (whatever became of them).
    int acceptedCount() const;
    std::vector<Paired> paired() const;
    bool isPaired(const std::string& clientId) const;
    // Forgets every pairing (as a reinstalled phone app would) and saves the file.
    void forgetPairings();

    // The latest hello received (JSON text), or empty.
    std::string lastHello() const;
    // Every line received from computers after their hello, in arrival order.
    std::vector<std::string> received() const;
    // How many changes the phone has made of its own (--changes), for counting deliveries.
    uint64_t ownChangeCount() const;
    std::string lastReceived() const;

    // Waits until pred() holds or timeoutMs have passed; pred is re-checked whenever something
    // happens on the phone (a line, a connection, a close). True when it held.
    bool waitFor(const std::function<bool()>& pred, int timeoutMs) const;

    // Changes "on the phone": applied to the state and reported to every computer without "o".
    void changeOnPhone(const std::string& key, const std::string& valueJson);
    void setOnPhone(const std::string& plugin, const std::string& param, const std::string& valueJson);
    void bypassOnPhone(const std::string& plugin, bool bypassed);
    // Handles one line as if a connected computer with this tag had sent it (no socket needed;
    // reports still go to every connected computer).
    void applyFromComputer(const std::string& line, const std::string& tag);
    // Sends one line (JSON text), sealed, to every connected computer.
    void sendToAll(const std::string& line);

    // The current value under a state key as JSON text ("null" when absent); the bypass flag.
    std::string stateValue(const std::string& key) const;
    bool bypassed(const std::string& plugin) const;
    // The "state" and "ctl" messages as they would be sent now.
    std::string stateMessage() const;
    std::string ctlMessage() const;
    // The "m" message as it would be sent now.
    std::string meterMessage() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
