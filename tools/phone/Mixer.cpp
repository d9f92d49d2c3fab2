// The phone's mixer: its state and defaults, meters, the dock, and what each command from a
// computer does to them.

#include "PhoneParts.h"

using namespace simphone;

// Keeps the simulated mixer as two flat JSON tables, st for values and byp for bypass flags,
// beside the dock's buttons and pads. A computer's line enters at command(), which finds its
// handler in the commands table; the handler checks the message, changes the state and has the
// change broadcast. Handlers run under orderLock and take m inside it only while touching state,
// letting go before a broadcast. Methods ending in Locked expect m to be held already. Meter and
// dock messages are worked out from the same tables, so a mute or fader change shows in them
// without further bookkeeping.
void SimPhone::Impl::initState()
{
    for (const auto& s : strips)
    {
        st[std::string("FADER|") + s.name] = s.fader;
        st[std::string("MUTE|") + s.name] = 0;
        st[std::string("PAN|") + s.name] = 0;
    }
    st["PAN|Guest 2"] = 0;
    st["NAME|Mic 1"] = "Vokal";
    st["INPUT|Mic 1"] = 0;
    st["INPUT|Mic 2"] = 1;
    st["INPUT|Guest"] = 0;
    st["INPUT|Guest 2"] = -1;
    const char* sources[] = {"Mic 1", "Mic 2", "Guest", "Guest 2", "Browser", "Player", "Pad"};
    // Each pair of source and aux gets a key at -60 first; the few sends in use are raised further
    // down, so those lines must stay after this loop.
    for (const char* src : sources)
        for (const char* aux : auxes)
            st[std::string("SEND|") + src + "|" + aux] = -60;
    // Sends: both voices into Reverb and Echo, the guest into Reverb, the echo itself
    // into the reverb. Levels are in dB already, so the page converts nothing.
    st["SET|sendDb"] = 1;
    const char* const sendSlots[][7] = {
        {"Mic 1", "Reverb", "Echo", "-", "-", "-", "-"},
        {"Mic 2", "Reverb", "Echo", "-", "-", "-", "-"},
        {"Guest", "Reverb", "-", "-", "-", "-", "-"},
        {"Echo", "Reverb", "-", "-", "-", "-", "-"},
    };
    // row[0] is the strip and the six entries after it become slots 0 to 5: "SSL|Mic 1|1" is
    // "Echo" and "SSL|Mic 1|2" is "-".
    for (const auto& row : sendSlots)
        for (int i = 0; i < 6; ++i)
            st[std::string("SSL|") + row[0] + "|" + std::to_string(i)] = row[i + 1];
    st["SEND|Mic 1|Reverb"] = -12;
    st["SEND|Mic 1|Echo"] = -20;
    st["SEND|Mic 2|Reverb"] = -14;
    st["SEND|Mic 2|Echo"] = -24;
    st["SPRE|Mic 2|Echo"] = 1;
    st["SEND|Guest|Reverb"] = -18;
    st["SEND|Echo|Reverb"] = -20;
    st["LOCKS"] = json::array();
    st["HARMKEY|Harm"] = 12;
    st["Comp@Mic 1|Threshold"] = -18;
    st["Echo|Feedback"] = 35;
    byp["Comp@Mic 1"] = false;

    // Inserts as a current phone keeps them (its layout marks set), a few on each kind of strip;
    // the auxes keep their own effect and EQ by default.
    st["DEF106"] = 1;
    for (const char* mic : {"Mic 1", "Mic 2"})
        for (const char* mark : {"SPLIT|", "SIX|", "CSBACK|"})
            st[std::string(mark) + mic] = 1;
    const std::vector<std::vector<std::string>> slots = {
        {"Mic 1", "Channel Strip", "EQ 2"}, {"Mic 2", "Channel Strip", "Pitch Corrector"},
        {"Guest", "Comp"}, {"Guest 2"}, {"Browser", "EQ", "Ducking"}, {"Player", "Stereo Wider"},
        {"Pad", "padduck"}, {"SG Link"}, {"Master", "EQ", "Multiband", "Limiter"},
    };
    // Rows may be short, and slots without an entry are stored as "-". Guest's row has two items,
    // so slot 0 is "Comp" and slots 1 to 5 are "-".
    for (const auto& row : slots)
        for (size_t q = 0; q < 6; q++)
            st["SLOT|" + row[0] + "|" + std::to_string(q)] = q + 1 < row.size() ? row[q + 1] : "-";
    const struct { const char* strip; const char* code; int on; } ins[] = {
        {"Mic 1", "Vocal", 1}, {"Mic 1", "EQ 2", 1}, {"Mic 2", "Vocal", 1}, {"Mic 2", "Tune", 0},
        {"Guest", "Comp", 1}, {"Browser", "EQ", 1}, {"Browser", "DUCK", 1}, {"Player", "WIDE", 1},
        {"Pad", "DUCK", 1}, {"Master", "EQ", 1}, {"Master", "MB", 1}, {"Master", "LIM", 1},
        {"Reverb", "REV", 1}, {"Reverb", "EQ", 0}, {"Echo", "ECHO", 1}, {"Echo", "EQ", 0},
    };
    for (const auto& i : ins)
        st[std::string("INS|") + i.strip + "|" + i.code] = i.on;
    st["EQ 2@Mic 1|B2 Gain"] = 2.5;
    st["Comp@Guest|Threshold"] = -20;

    // A button's place in this list is the index a computer sends as "i". Kind 0 must name its
    // strip, because the mute is read from and written to that strip's key.
    buttons = {
        {"Mute\nMic 1", 0, "Mic 1"}, {"Mute\nMic 2", 0, "Mic 2"}, {"Mute\nGuest", 0, "Guest"},
        {"Reverb", 1, "", true}, {"Delay", 1, ""}, {"Harmony", 1, ""}, {"Key\nC", 2, ""},
    };
    // Twelve pads with a sound (one without a colour of its own), the last four empty.
    pads = {
        {"Tepuk tangan", true, "#c05050"}, {"Tawa", true, "#5090c0"}, {"Drum roll", true, "#c0a040"},
        {"Terompet", true, ""}, {"Bel", true, "#60b060"}, {"Sorak", true, "#a060c0"},
        {"Jingle", true, "#4a8a8a"}, {"Air horn", true, "#c07030"}, {"Kentongan", true, "#8a7a50"},
        {"Hening", true, "#606070"}, {"Rekaman 1", true, "#5070a0"}, {"Penutup", true, "#a05070"},
    };
}

// The message holds copies of both tables, so it can be turned into text after m is released.
json SimPhone::Impl::stateMessageLocked() const
{
    return json {{"t", "state"}, {"s", {{"st", st}, {"byp", byp}}}};
}

bool SimPhone::Impl::mutedLocked(const std::string& strip) const
{
    // The value may have come from a computer as a number, a boolean or numeric text; number()
    // evens these out. A strip without a key counts as not muted.
    return numberAt(st, "MUTE|" + strip, 0) != 0;
}

// Both lists are filled up to dockSize with blank entries, so a list position is always the dock
// index. "pl" is a bit mask of the playing pads: pads 0 and 2 together give 5.
json SimPhone::Impl::ctlMessageLocked() const
{
    json b = json::array(), p = json::array();
    for (int i = 0; i < dockSize; ++i)
    {
        if (i < int(buttons.size()))
        {
            const Button& x = buttons[size_t(i)];
            // A mute button takes its light from the strip's mute, so it stays right when the mute
            // is changed by some other way than the button.
            const bool on = x.kind == 0 ? mutedLocked(x.strip) : x.on;
            b.push_back({{"n", x.label}, {"on", on}, {"k", x.kind}});
        }
        else
            b.push_back({{"n", ""}, {"on", 0}, {"k", 0}});
        if (i < int(pads.size()))
            p.push_back({{"n", pads[size_t(i)].name}, {"h", pads[size_t(i)].loaded}, {"c", pads[size_t(i)].colour}});
        else
            p.push_back({{"n", ""}, {"h", false}, {"c", ""}});
    }
    return json {{"t", "ctl"}, {"b", b}, {"p", p}, {"pl", playing}};
}

// Gives a slow sine wave with up to 1.5 dB of noise around a level typical for the channel; Mic 1
// moves between about -29.5 and -10.5. The value -100 stands for silence. Each noise draw advances
// sim, so the caller must hold m.
double SimPhone::Impl::sourceLevel(int channel, double t)
{
    std::uniform_real_distribution<double> noise(-1.5, 1.5);
    const std::string name = engineChannels[channel];
    if (name == "Mic 1" || name == "Mic 2")
        return -20 + 8 * std::sin(t * (channel == 0 ? 2.1 : 1.7)) + noise(sim);
    if (name == "Guest" || name == "Guest 2")
        return -26 + 6 * std::sin(t * 0.9 + channel) + noise(sim);
    if (name == "Browser" || name == "Player")
        return -14 + 3 * std::sin(t * 0.5 + channel) + noise(sim);
    if (name == "Pad")
        return playing ? -8 + noise(sim) : -100;
    if (name == "SG Link")
        return -100;
    return -24 + 4 * std::sin(t * 0.7 + channel) + noise(sim);  // an aux return
}

// "v" lists left and right for each metered channel in engine order, 30 numbers in all; "mu" lists
// a mute flag for each of the 16 engine channels.
json SimPhone::Impl::meterMessageLocked()
{
    const double t = std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
    std::string v, mu;
    double loudest = -100;
    double levels[meterChannels][2];
    for (int c = 0; c < meterChannels; ++c)
    {
        const std::string name = engineChannels[c];
        // The master has no source of its own; its place in levels is filled after the loop, from
        // the loudest channel.
        if (name == "Master")
            continue;
        const double fader = numberAt(st, "FADER|" + name, 0);
        const double pan = std::clamp(numberAt(st, "PAN|" + name, 0), -100.0, 100.0);
        double level = sourceLevel(c, t);
        // A fader at -60 or lower is fully closed, so it gives silence rather than a level 60 dB
        // down.
        if (mutedLocked(name) || fader <= -60 || level <= -100)
            level = -100;
        else
            level += fader;
        // Pan moves level from one side to the other: up to 6 dB down on the far side.
        levels[c][0] = level <= -100 ? -100 : level - std::max(0.0, pan) * 0.06;
        // With pan at -50 the right side loses 3 dB and the left keeps its level.
        levels[c][1] = level <= -100 ? -100 : level + std::min(0.0, pan) * 0.06;
        loudest = std::max(loudest, level);
    }
    // This is the place of "Master" in engineChannels and must change with that table.
    const int master = 4;
    const double masterFader = numberAt(st, "FADER|Master", 0);
    // The master reads 3 dB above the loudest channel, before pan, plus its own fader: -18 with
    // the fader at 0 gives -15. It is silent when all channels are.
    double ml = loudest <= -100 || mutedLocked("Master") || masterFader <= -60 ? -100 : loudest + 3 + masterFader;
    levels[master][0] = levels[master][1] = ml;
    for (int c = 0; c < meterChannels; ++c)
        for (int side = 0; side < 2; ++side)
        {
            if (!v.empty())
                v += ',';
            // Stored faders have no range check, so the clamp is what keeps the reported level
            // between -100 and 6.
            v += fmt1(std::clamp(levels[c][side], -100.0, 6.0));
        }
    for (int c = 0; c < 16; ++c)
    {
        if (c)
            mu += ',';
        mu += mutedLocked(engineChannels[c]) ? "1" : "0";
    }
    return json {{"t", "m"}, {"v", v}, {"mu", mu}};
}

void SimPhone::Impl::applyP(const std::string& key, const json& value, const std::string& origin, bool onlyIfFits)
{
    // The value's text serves the size check, the running size and the report alike.
    const std::string valueText = wire::lineOf(value);
    bool dockChanged = false;
    {
        std::lock_guard<std::mutex> g(m);
        // The check and the store share one hold of m, so the room found here is still there when
        // the value is stored.
        if (onlyIfFits && !fitsLocked(key, valueText, st))
            return;
        if (key.rfind("LOCK|", 0) == 0)
        {
            // A lock travels as its own change but lives in the LOCKS list.
            const std::string strip = key.substr(5);
            // The list is rebuilt without the strip and the strip is added back only for a nonzero
            // value, so locking twice leaves one entry and unlocking an unlocked strip changes
            // nothing. A LOCKS value that is not an array is replaced by a new list.
            json locks = json::array();
            const auto it = st.find("LOCKS");
            if (it != st.end() && it->is_array())
                for (const auto& x : *it)
                    if (!(x.is_string() && x.get<std::string>() == strip))
                        locks.push_back(x);
            if (number(value, 0) != 0)
                locks.push_back(strip);
            storeLocked(st, "LOCKS", locks);
        }
        else
            storeLocked(st, key, value, &valueText);
        // The dock needs sending again only when a button shows this mute. The length test makes
        // the match exact, so "MUTE|Guest 2" does not count for the Guest button.
        for (const auto& b : buttons)
            if (b.kind == 0 && key.size() == 5 + b.strip.size() && key.rfind("MUTE|", 0) == 0 && key.compare(5, b.strip.size(), b.strip) == 0)
                dockChanged = true;
    }
    // m is free again here: sendCtl() takes it itself, and a std::mutex cannot be locked twice by
    // one thread.
    broadcast(pReport(key, valueText, origin));
    if (dockChanged)
        sendCtl();
}

std::string SimPhone::Impl::pReport(const std::string& key, const std::string& valueText, const std::string& origin)
{
    // The bytes lineOf gives for {"t":"p","k":key,"v":value,"o":origin}, without building it.
    std::string line = R"({"t":"p","k":)" + wire::lineOf(key);
    line += R"(,"v":)";
    // valueText is already JSON and goes in as it is, while the key and the origin are plain text
    // and need lineOf to quote and escape them.
    line += valueText;
    if (!origin.empty())
    {
        line += R"(,"o":)";
        line += wire::lineOf(origin);
    }
    line += '}';
    return line;
}

void SimPhone::Impl::applySet(const std::string& plugin, const std::string& param, const json& value, const std::string& origin)
{
    {
        std::lock_guard<std::mutex> g(m);
        // The table joins plugin and parameter into one key, such as "Echo|Feedback"; the report
        // keeps them as separate members.
        storeLocked(st, plugin + "|" + param, value);
    }
    json msg {{"t", "set"}, {"pl", plugin}, {"n", param}, {"v", value}};
    if (!origin.empty())
        msg["o"] = origin;
    broadcast(wire::lineOf(msg));
}

void SimPhone::Impl::applyByp(const std::string& plugin, bool flag, const std::string& origin)
{
    {
        std::lock_guard<std::mutex> g(m);
        storeLocked(byp, plugin, flag);
    }
    json msg {{"t", "byp"}, {"id", plugin}, {"v", flag}};
    if (!origin.empty())
        msg["o"] = origin;
    broadcast(wire::lineOf(msg));
}

void SimPhone::Impl::sendCtl()
{
    if (!hasDock(o.version))
        return;
    std::string line;
    {
        std::lock_guard<std::mutex> g(m);
        // The text is made under m, so buttons, mutes and pads in one message belong to the same
        // moment.
        line = wire::lineOf(ctlMessageLocked());
    }
    broadcast(line);
}

int SimPhone::Impl::dockIndex(const json& msg)
{
    const auto it = msg.find("i");
    if (it == msg.end() || !it->is_number())
        return -1;
    const double d = it->get<double>();
    // The range is tested before the conversion to int, which is undefined for a double that does
    // not fit. 3.0 is taken as 3, while 3.5, -1 and 16 are refused.
    if (!(d >= 0 && d < dockSize) || d != std::floor(d))
        return -1;
    return int(d);
}

// Writing out both tables is costly, so it is done once; after that storeLocked adjusts the total
// entry by entry. initState() can therefore fill the tables directly.
void SimPhone::Impl::sizeStateLocked()
{
    if (!stateSized)
    {
        stateBytes = wire::lineOf(st).size() + wire::lineOf(byp).size();
        stateSized = true;
    }
}

void SimPhone::Impl::storeLocked(json& table, const std::string& key, json value, const std::string* valueText)
{
    // The total must exist before the table changes, or a first count made afterwards would
    // include the new entry and then have it added again.
    sizeStateLocked();
    // The size is taken before value is moved into the table, as a moved-from value no longer has
    // its text.
    const size_t added = valueText ? entryBytes(key, *valueText) : entryBytes(key, value);
    const auto it = table.find(key);
    if (it == table.end())
        table[key] = std::move(value);
    else
    {
        // The total is approximate, so the subtraction stops at zero instead of wrapping round.
        // Changing "PAN|Mic 1" from 0 to -12 takes off 14 bytes and adds 16.
        stateBytes -= std::min(stateBytes, entryBytes(key, *it));
        *it = std::move(value);
    }
    stateBytes += added;
}

bool SimPhone::Impl::fitsLocked(const std::string& key, const std::string& valueText, const json& table)
{
    const size_t added = entryBytes(key, valueText);
    // The limit covers the key and four bytes of punctuation too: a key of 10 characters leaves
    // 4082 bytes for the value's text.
    if (added > maxValueBytes)
        return false;
    const auto it = table.find(key);
    const size_t old = it == table.end() ? 0 : entryBytes(key, *it);
    sizeStateLocked();
    // A value no larger than the one it replaces is accepted even when the state is full, so
    // existing settings can still be changed. The first test also ensures that added - old is not
    // negative.
    return added <= old || stateBytes + added - old <= maxStateBytes;
}

// m is released on return, so the answer holds until the store only because command() keeps
// orderLock and no other command can come between.
bool SimPhone::Impl::fits(const std::string& key, const json& value, bool bypass)
{
    std::lock_guard<std::mutex> g(m);
    return fitsLocked(key, wire::lineOf(value), bypass ? byp : st);
}

void SimPhone::Impl::command(const std::string& tag, const std::string& line)
{
    {
        std::lock_guard<std::mutex> g(m);
        // The line is kept before it is parsed, so unknown and malformed lines are recorded too;
        // the oldest goes once there are more than maxKeptLines.
        lines.push_back(line);
        if (lines.size() > maxKeptLines)
            lines.pop_front();
    }
    notify();
    const json msg = wire::parseObject(line);
    const std::string t = wire::stringMember(msg, "t");
    for (const Command& c : commands)
        if (t == c.type)
        {
            if (c.needsDock && !hasDock(o.version))
                return;
            // orderLock comes before m, which the handlers take inside it. Taking them the other
            // way round elsewhere could deadlock.
            std::lock_guard<std::mutex> order(orderLock);
            (this->*c.run)(msg, tag);
            return;
        }
}

void SimPhone::Impl::commandP(const json& msg, const std::string& tag)
{
    const std::string k = wire::stringMember(msg, "k");
    const auto v = msg.find("v");
    // The last argument leaves the size check to applyP, which makes the value's text once for
    // both check and store.
    if (!k.empty() && v != msg.end())
        applyP(k, *v, tag, true);
}

void SimPhone::Impl::commandSet(const json& msg, const std::string& tag)
{
    const std::string pl = wire::stringMember(msg, "pl"), n = wire::stringMember(msg, "n");
    // contains() must come first: msg is const, and reading a missing member of a const JSON
    // object with [] is undefined.
    if (!pl.empty() && !n.empty() && msg.contains("v") && fits(pl + "|" + n, msg["v"]))
        applySet(pl, n, msg["v"], tag);
}

void SimPhone::Impl::commandByp(const json& msg, const std::string& tag)
{
    const std::string id = wire::stringMember(msg, "id");
    // The true passed to fits() serves only to measure the entry. The flag itself comes from
    // number(), so text that is not a number, such as "yes", means off.
    if (!id.empty() && msg.contains("v") && fits(id, true, true))
        applyByp(id, number(msg["v"], 0) != 0, tag);
}

void SimPhone::Impl::commandBtn(const json& msg, const std::string&)
{
    const int i = dockIndex(msg);
    std::string muteStrip;
    bool muted = false;
    {
        std::lock_guard<std::mutex> g(m);
        if (i < 0 || i >= int(buttons.size()) || buttons[size_t(i)].label.empty())
            return;
        Button& b = buttons[size_t(i)];
        if (b.kind == 0)
        {
            muteStrip = b.strip;
            // Only the new mute value is worked out here; applyP stores it after this block, since
            // it locks m itself.
            muted = !mutedLocked(b.strip);
        }
        else
            b.on = !b.on;
    }
    // A mute button changes the strip's mute on the phone: reported without "o",
    // since the computer did not write that key itself.
    if (!muteStrip.empty())
        applyP("MUTE|" + muteStrip, muted ? 1 : 0, "");
    else
        sendCtl();
}

void SimPhone::Impl::commandPad(const json& msg, const std::string&)
{
    const int i = dockIndex(msg);
    {
        std::lock_guard<std::mutex> g(m);
        if (i < 0 || i >= int(pads.size()) || !pads[size_t(i)].loaded)
            return;
        // Pad 3 sets bit 3, value 8. Pressing a pad that is already playing leaves the bit set and
        // moves its end time later.
        playing |= 1u << i;
        padEnds[i] = Clock::now() + std::chrono::milliseconds(o.padPlayMs);
    }
    sendCtl();
}

void SimPhone::Impl::commandPadStop(const json&, const std::string&)
{
    {
        std::lock_guard<std::mutex> g(m);
        // Clears the bits of all pads at once; the dock is reported even if nothing was playing.
        playing = 0;
    }
    sendCtl();
}

// The size is also declared in PhoneParts.h, so a new command needs the number changed in both
// places.
const SimPhone::Impl::Command SimPhone::Impl::commands[6] = {
    {"p", false, &Impl::commandP},
    {"set", false, &Impl::commandSet},
    {"byp", false, &Impl::commandByp},
    {"btn", true, &Impl::commandBtn},
    {"pad", true, &Impl::commandPad},
    {"padstop", true, &Impl::commandPadStop},
};
