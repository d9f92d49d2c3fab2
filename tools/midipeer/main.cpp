// A MIDI peer for the tests and the benchmark: a controller stand-in of our own on RtMidi's JACK
// side. It opens a virtual output and input ("<name>:out", "<name>:in"), then reads commands
// from standard input, one per line, and reports every message it receives on standard output.
//
//   send B0 07 64            one MIDI event of exactly these bytes (hex; need not be valid MIDI)
//   flood N RATE B0 07       N controller events 0…127 cycling, RATE per second
//   bend14 N RATE CH CC      N 14-bit controller pairs (CC, CC+32) on channel CH, RATE per second
//   sysex N                  a SysEx of N data bytes, sent in 1000-byte events
//   quit
//
// Output: "ready" once the ports exist; "in <monotonic ns> <hex bytes>" per received message;
// "sent <monotonic ns>" after each send command.
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <rtmidi/RtMidi.h>

namespace
{
std::mutex outLock;

long long nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void line(const std::string& text)
{
    std::lock_guard<std::mutex> hold(outLock);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void onInput(double, std::vector<unsigned char>* m, void*)
{
    std::string text = "in " + std::to_string(nowNs());
    char hex[4];
    for (unsigned char b : *m)
    {
        std::snprintf(hex, sizeof hex, " %02X", b);
        text += hex;
    }
    line(text);
}

void quiet(RtMidiError::Type, const std::string&, void*) {}

void paced(RtMidiOut& out, long n, long rate, const std::function<std::vector<unsigned char>(long)>& make)
{
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < n; ++i)
    {
        std::vector<unsigned char> m = make(i);
        out.sendMessage(&m);
        std::this_thread::sleep_until(start + std::chrono::microseconds(1000000LL * (i + 1) / rate));
    }
}
} // namespace

int main(int argc, char** argv)
{
    const std::string name = argc > 1 ? argv[1] : "midipeer";
    try
    {
        RtMidiOut out(RtMidi::UNIX_JACK, name);
        out.setErrorCallback(quiet);
        RtMidiIn in(RtMidi::UNIX_JACK, name + "-in");
        in.setErrorCallback(quiet);
        in.ignoreTypes(false, true, true);
        in.setCallback(onInput);
        out.openVirtualPort("out");
        in.openVirtualPort("in");
        line("ready");

        std::string command;
        while (std::getline(std::cin, command))
        {
            std::istringstream words(command);
            std::string verb;
            words >> verb;
            if (verb == "quit")
                break;
            if (verb == "send")
            {
                std::vector<unsigned char> m;
                unsigned b;
                while (words >> std::hex >> b)
                    m.push_back(static_cast<unsigned char>(b));
                line("sent " + std::to_string(nowNs()));
                out.sendMessage(&m);
            }
            else if (verb == "flood")
            {
                long n, rate;
                unsigned status, cc;
                words >> n >> rate >> std::hex >> status >> cc;
                paced(out, n, rate, [&](long i) {
                    return std::vector<unsigned char>{static_cast<unsigned char>(status), static_cast<unsigned char>(cc),
                                                      static_cast<unsigned char>(i % 128)};
                });
                line("sent " + std::to_string(nowNs()));
            }
            else if (verb == "bend14")
            {
                long n, rate;
                unsigned ch, cc;
                words >> n >> rate >> ch >> cc;
                paced(out, n, rate, [&](long i) {
                    const unsigned v = static_cast<unsigned>(i * 37 % 16384);
                    std::vector<unsigned char> m{static_cast<unsigned char>(0xB0 | ch), static_cast<unsigned char>(cc),
                                                 static_cast<unsigned char>(v >> 7),
                                                 static_cast<unsigned char>(cc + 32),
                                                 static_cast<unsigned char>(v & 0x7F)};
                    return m; // running status carries the second controller
                });
                line("sent " + std::to_string(nowNs()));
            }
            else if (verb == "sysex")
            {
                long n;
                words >> n;
                std::vector<unsigned char> chunk{0xF0};
                for (long i = 0; i < n; ++i)
                {
                    chunk.push_back(static_cast<unsigned char>(i % 128));
                    if (chunk.size() == 1000)
                    {
                        out.sendMessage(&chunk);
                        chunk.clear();
                        // About one event per JACK period: the sender's queue never overflows.
                        std::this_thread::sleep_for(std::chrono::microseconds(1000));
                    }
                }
                chunk.push_back(0xF7);
                out.sendMessage(&chunk);
                line("sent " + std::to_string(nowNs()));
            }
        }
    }
    catch (const RtMidiError& e)
    {
        std::fprintf(stderr, "midipeer: %s\n", e.getMessage().c_str());
        return 1;
    }
    return 0;
}
