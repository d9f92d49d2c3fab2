// tolva-phone: a simulated phone for trying Tolva Remote without a phone, and the peer of the
// end-to-end tests. Stays on loopback unless --lan is given.
#include "Faults.h"
#include "PhoneSystem.h"
#include "SimPhone.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

namespace
{

// A flag of this type is what a signal handler may portably write, so the handlers only set flags
// and the loop in main does the printing and stopping.
volatile std::sig_atomic_t quit = 0;
void onStop() { quit = 1; }
// SIGUSR1 asks for the count of the phone's own changes (a soak test counts their delivery).
volatile std::sig_atomic_t countAsked = 0;
// Requests are not counted: several that arrive before main next looks at the flag give one
// printed line.
void onCount() { countAsked = 1; }

// Nothing ties this text to the parser in main or to the defaults in SimPhone::Options, so a
// changed option or default has to be changed here too. The 8000 of --changes is set in main; the
// default in Options is 0.
const char* const usage =
    "Usage: tolva-phone [options]\n"
    "A simulated phone that Tolva Remote can pair with and control.\n"
    "\n"
    "  --name TEXT         phone name shown on the computer (default \"HP Simulasi\")\n"
    "  --uid HEX           phone id, up to 32 hex digits (default: kept in the state file)\n"
    "  --ver TEXT          app version it reports (default 1.0.0; below 1.0.0 there is no dock)\n"
    "  --port N            TCP port to listen on (default 47830; 0 picks a free one)\n"
    "  --listen ADDR       address to listen on (default 127.0.0.1)\n"
    "  --beacon-to ADDR    where beacons go (default 127.0.0.1)\n"
    "  --beacon-port N     UDP port of the beacons (default 47831)\n"
    "  --interval MS       time between beacons (default 1000; 0 sends none)\n"
    "  --code NNNNNN       fixed pairing code (default: a new random code each start)\n"
    "  --state FILE        pairing file of this phone (default: tolva-phone/pairings.json in the\n"
    "                      user's configuration folder)\n"
    "  --no-state          keep pairings in memory only\n"
    "  --changes MS        make a change on the phone this often (default 8000; 0 never)\n"
    "  --lan               listen on every interface and broadcast beacons on the local network\n"
    "                      (255.255.255.255) instead of staying on this computer\n"
    "  --fault NAME        misbehave for tests: refuse-hi, refuse-hello, wrong-sproof,\n"
    "                      tamper-record, old-version, raw-hi, state-first, eager, silent, drop,\n"
    "                      deep-welcome, flood, control-flood, slow-reader, spoof-beacons, hush\n"
    "  --fault-text TEXT   the \"why\" of refuse-hi, the line of raw-hi\n"
    "  --fault-record N    the record that tamper-record changes or after which drop closes;\n"
    "                      the seconds of flood and control-flood; the number of made-up senders of spoof-beacons;\n"
    "                      the record after which hush sends nothing more\n"
    "  --console           read commands on standard input, one a line (for tests):\n"
    "                      p KEY<tab>JSON   change a value on the phone\n"
    "                      set PLUGIN<tab>PARAM<tab>JSON   change a plug-in parameter on the phone\n"
    "                      state            print \"state \" and the phone's state message\n"
    "  --help              show this text\n";

// Reads a whole decimal number within lo..hi, both ends included. On failure `out` keeps its old
// value. With the range 0..65535, "47830" passes, while "70000" and "80x" are refused.
bool toInt(const std::string& s, int lo, int hi, int& out)
{
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    // An empty string needs its own test, because strtol then leaves `end` on the terminator and
    // returns 0, which would pass as a number. A number too large for long comes back clamped to
    // the limit of long, which the ranges used in main refuse.
    if (s.empty() || *end != 0 || v < lo || v > hi)
        return false;
    out = int(v);
    return true;
}

// The console of --console: a test changes the phone's mixer as a user on the phone would, and
// reads the phone's own state to compare. Ends with standard input.
void runConsole(SimPhone& phone)
{
    std::string line;
    // `quit` is looked at only between lines; a read that is already waiting goes on until a line
    // or the end of input comes.
    while (!quit && std::getline(std::cin, line))
    {
        // The first tab ends the key or plug-in name. With "set eq<tab>freq<tab>440" the tabs are
        // at 6 and 11, which gives "eq", "freq" and "440". A "p" line is split at the first tab
        // only, so later tabs stay in its JSON.
        const size_t tab = line.find('\t');
        if (line == "state")
            std::printf("state %s\n", phone.stateMessage().c_str());
        else if (line.rfind("p ", 0) == 0 && tab != std::string::npos)
            phone.changeOnPhone(line.substr(2, tab - 2), line.substr(tab + 1));
        else if (const size_t tab2 = line.find('\t', tab + 1);
                 line.rfind("set ", 0) == 0 && tab != std::string::npos && tab2 != std::string::npos)
            phone.setOnPhone(line.substr(4, tab - 4), line.substr(tab + 1, tab2 - tab - 1), line.substr(tab2 + 1));
        else
            std::printf("console: unknown command\n");
        // Standard output into a pipe is normally held in a buffer, and a test waiting for the
        // answer to "state" needs it at once.
        std::fflush(stdout);
    }
}

// Reports a bad command line and returns exit code 2, which main passes on; a phone that fails to
// start gives 1 instead.
int fail(const std::string& text)
{
    std::fprintf(stderr, "tolva-phone: %s\n%s", text.c_str(), "Try --help.\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    SimPhone::Options o;
    o.ownChangeIntervalMs = 8000;
    bool stateGiven = false, noState = false, beaconGiven = false, listenGiven = false, console = false;

    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h")
        {
            std::fputs(usage, stdout);
            return 0;
        }
        // Options without a value are handled before the next argument is taken as one, so they
        // may stand last and swallow nothing.
        if (a == "--lan")
        {
            o.allowNetwork = true;
            continue;
        }
        if (a == "--no-state")
        {
            noState = true;
            continue;
        }
        if (a == "--console")
        {
            console = true;
            continue;
        }
        if (i + 1 >= argc)
            return fail("unknown option or missing value: " + a);
        // The next argument is taken whatever it looks like: "--name --lan" names the phone
        // "--lan" and does not open the network.
        const std::string v = argv[++i];
        // The number options convert inside their conditions, hence their empty bodies. A bad
        // number makes the condition false and falls through to the last else, which is why that
        // message covers both an unknown option and a bad value.
        if (a == "--name")
            o.name = v;
        else if (a == "--uid")
            o.uid = v;
        else if (a == "--ver")
            o.version = v;
        else if (a == "--listen")
            o.listenAddress = v, listenGiven = true;
        else if (a == "--beacon-to")
            o.beaconAddress = v, beaconGiven = true;
        else if (a == "--code")
            o.code = v;
        else if (a == "--state")
            o.stateFile = v, stateGiven = true;
        else if (a == "--fault-text")
            o.faultText = v;
        else if (a == "--fault")
        {
            if (!simphone::faultNamed(v, o.fault))
                return fail("unknown fault: " + v);
        }
        else if (a == "--port" && toInt(v, 0, 65535, o.port)) {}
        else if (a == "--beacon-port" && toInt(v, 1, 65535, o.beaconPort)) {}
        else if (a == "--interval" && toInt(v, 0, 3600000, o.beaconIntervalMs)) {}
        else if (a == "--changes" && toInt(v, 0, 3600000, o.ownChangeIntervalMs)) {}
        else if (a == "--fault-record" && toInt(v, 0, 1000000, o.faultRecord)) {}
        else
            return fail("unknown option or bad value: " + a + " " + v);
    }
    // Done after the loop so that the order of options does not matter: an address given with
    // --listen or --beacon-to is kept, whether it came before or after --lan.
    if (o.allowNetwork)
    {
        if (!listenGiven)
            o.listenAddress = "0.0.0.0";
        if (!beaconGiven)
            o.beaconAddress = "255.255.255.255";
    }
    // --no-state wins over --state in either order. An empty path means pairings stay in memory
    // only, so the default file is filled in only when neither option was given.
    if (noState)
        o.stateFile.clear();
    else if (!stateGiven)
        o.stateFile = simphone::defaultPairingFile();
    // Each line as it happens, also into a pipe: a new code must be seen when it is made.
    simphone::flushEachLine();
    // Must be set before the phone is constructed, since the constructor takes the options by
    // value and later changes to `o` would not reach it.
    o.log = [](const std::string& text) { std::printf("%s\n", text.c_str()); };

    SimPhone phone(o);
    if (!phone.start())
    {
        std::fprintf(stderr, "tolva-phone: %s\n", phone.error().c_str());
        return 1;
    }
    simphone::onSystemRequests(onStop, onCount);

    const std::string shown = o.listenAddress == "0.0.0.0" ? "this computer's address" : o.listenAddress;
    std::printf("Simulated phone \"%s\" listening on %s:%d, beacons to %s:%d\n", o.name.c_str(),
                o.listenAddress.c_str(), phone.port(), o.beaconAddress.c_str(), o.beaconPort);
    // The user needs the code to pair, exactly as a phone shows it on its screen.
    std::printf("Code: %s\n", phone.code().c_str());
    // The port comes from the phone and not from `o`, because with --port 0 the real number is
    // known only after start().
    std::printf("In Tolva Remote pick \"%s\" (or type %s, port %d) and enter the code.\n", o.name.c_str(),
                shown.c_str(), phone.port());

    // The console thread is left behind at exit: it may sit in a read of standard input.
    if (console)
        std::thread([&phone] { runConsole(phone); }).detach();
    // Looks at both flags about every 20 ms, which bounds how long a stop or count request waits.
    while (!quit)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (countAsked)
        {
            // Cleared before the count is read, so a request that arrives during the printing gets
            // a line of its own on the next pass.
            countAsked = 0;
            std::printf("Changes made on the phone: %llu\n", static_cast<unsigned long long>(phone.ownChangeCount()));
            std::fflush(stdout);
        }
    }
    // Stopped here and not left to the destructor, so that "Stopped." is printed after the
    // connections and threads have ended. The destructor's second stop does no harm, as stop() is
    // idempotent.
    phone.stop();
    std::printf("Stopped.\n");
    return 0;
}
