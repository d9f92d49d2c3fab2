// The simulated phone's handshake faults and the one reason each must end the connection with,
// for the link's tests and the phone's own.
#pragma once

#include "RemoteLink.h"
#include "SimPhone.h"

#include <string>
#include <vector>

namespace linktest
{

struct FaultCase
{
    const char* what;
    SimPhone::Fault fault;
    std::string text; // faultText
    int record;       // faultRecord
    bool withToken;   // reconnects with a stored pairing instead of pairing by code
    std::string reason;
};

inline std::vector<FaultCase> faultCases()
{
    const std::string zeroKey = R"({"t":"hi","v":1,"epk":")" + std::string(43, 'A') + "=\"}";
    return {
        {"refuses the hi", SimPhone::Fault::refuseHi, "", 0, false, RemoteLink::reasonDenied},
        {"refuses the hi with why", SimPhone::Fault::refuseHi, "Remote dimatikan di HP", 0, false, "Remote dimatikan di HP"},
        {"answers like an old app", SimPhone::Fault::oldVersion, "", 0, false, RemoteLink::reasonOldPhone},
        {"answers with a sealed line", SimPhone::Fault::rawHiAnswer, "E" + std::string(32, 'A'), 0, false, RemoteLink::reasonOldPhone},
        {"answers with a zero key", SimPhone::Fault::rawHiAnswer, zeroKey, 0, false, RemoteLink::reasonBadKey},
        {"tampers with its welcome", SimPhone::Fault::tamperRecord, "", 0, false, RemoteLink::reasonBadRecord},
        {"tampers with its state", SimPhone::Fault::tamperRecord, "", 1, false, RemoteLink::reasonBadRecord},
        {"sends a wrong sproof", SimPhone::Fault::wrongSproof, "", 0, true, RemoteLink::reasonUnverified},
        {"sends its state before the welcome", SimPhone::Fault::stateFirst, "", 0, true, RemoteLink::reasonUnverified},
        {"drops the connection instead of its hi", SimPhone::Fault::drop, "", 0, false, RemoteLink::reasonLost},
        {"drops the connection after two records", SimPhone::Fault::drop, "", 2, false, RemoteLink::reasonLost},
    };
}

} // namespace linktest
