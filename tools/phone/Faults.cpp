#include "Faults.h"

namespace simphone
{
namespace
{

using F = SimPhone::Fault;

const FaultMode modes[] = {
    {F::none, "", HiAnswer::hi},
    {F::refuseHi, "refuse-hi", HiAnswer::denied},
    {F::refuseHello, "refuse-hello", HiAnswer::hi},
    {F::wrongSproof, "wrong-sproof", HiAnswer::hi},
    {F::tamperRecord, "tamper-record", HiAnswer::hi},
    {F::oldVersion, "old-version", HiAnswer::oldWelcome},
    {F::rawHiAnswer, "raw-hi", HiAnswer::raw},
    {F::stateFirst, "state-first", HiAnswer::hi},
    {F::eager, "eager", HiAnswer::hi},
    {F::silent, "silent", HiAnswer::nothing},
    {F::drop, "drop", HiAnswer::hi},
    {F::deepWelcome, "deep-welcome", HiAnswer::hi},
    {F::flood, "flood", HiAnswer::hi},
    {F::controlFlood, "control-flood", HiAnswer::hi},
    {F::slowReader, "slow-reader", HiAnswer::hi},
    {F::spoofBeacons, "spoof-beacons", HiAnswer::hi},
    {F::hush, "hush", HiAnswer::hi},
};

} // namespace

const FaultMode& faultMode(SimPhone::Fault fault)
{
    for (const FaultMode& m : modes)
        if (m.fault == fault)
            return m;
    return modes[0];
}

bool faultNamed(const std::string& name, SimPhone::Fault& out)
{
    for (const FaultMode& m : modes)
        if (*m.name && name == m.name)
        {
            out = m.fault;
            return true;
        }
    return false;
}

} // namespace simphone
