// The phone's pairing file: the computers paired with it, by proof key, and its phone id.

#include "PhoneParts.h"
#include "PhoneSystem.h"

using namespace simphone;

// Reads the paired computers and the phone id from a JSON file and writes them back whole; without
// a file path both methods succeed and do nothing.
bool SimPhone::Impl::loadPairings()
{
    if (o.stateFile.empty())
        return true;
    std::ifstream in(o.stateFile, std::ios::binary);
    if (!in)
        return true;  // no file yet: nothing paired
    std::stringstream ss;
    ss << in.rdbuf();
    const json j = wire::parseObject(ss.str());
    if (!j.is_object())
    {
        err = "pairing file is not readable: " + o.stateFile;
        return false;
    }
    // An id that is already set wins over the one in the file.
    if (phoneId.empty())
        phoneId = wire::hexOnly(wire::stringMember(j, "uid"), 32);
    const auto it = j.find("paired");
    if (it != j.end() && it->is_array())
        for (const auto& e : *it)
        {
            PairedComputer p {wire::stringMember(e, "id"), wire::stringMember(e, "name"), wire::stringMember(e, "key")};
            // A SHA-256 key is 32 bytes, so 64 hex digits. Other entries are skipped without an
            // error, and the next save leaves them out.
            if (!p.id.empty() && wire::hexOnly(p.key, 64).size() == 64)
                pairs.push_back(p);
        }
    return true;
}

bool SimPhone::Impl::savePairingsLocked()
{
    if (o.stateFile.empty())
        return true;
    json arr = json::array();
    for (const auto& p : pairs)
        arr.push_back({{"id", p.id}, {"name", p.name}, {"key", p.key}});
    const std::string text = wire::lineOf(json {{"uid", phoneId}, {"paired", arr}}) + "\n";
    return replaceFilePrivately(o.stateFile, text);
}
