// The simulated phone's fault modes as one table: the name each has on the command line and
// how it answers the computer's plain hi. The handshake consults it instead of a branch per mode;
// the modes that act later (on records, the welcome, the reading side) say so where they act.
#pragma once

#include "SimPhone.h"

#include <string>

namespace simphone
{

// What the phone does with the computer's hi.
enum class HiAnswer
{
    hi,         // its own hi, and the handshake goes on
    nothing,    // reads on and never answers
    denied,     // a plain "denied", with faultText as its "why" unless empty
    oldWelcome, // a plain welcome object, as phone apps before the handshake sent
    raw,        // faultText verbatim, then reads on
};

struct FaultMode
{
    SimPhone::Fault fault;
    const char* name; // --fault NAME; empty for none
    HiAnswer atHi;
};

// The mode of a fault (the first entry, none, when unknown).
const FaultMode& faultMode(SimPhone::Fault fault);
// The fault named on the command line; false for an unknown name.
bool faultNamed(const std::string& name, SimPhone::Fault& out);

} // namespace simphone
