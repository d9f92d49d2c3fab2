#include "Pairing.h"

#include <QUuid>

using nlohmann::ordered_json;

namespace
{
const std::string uidKeyPrefix = "uidForIp_";
const std::string tokenKeyPrefix = "tok_";
constexpr size_t maxUidLength = 32;
constexpr size_t tokenLength = 64;

const ordered_json& param(const ordered_json& params, size_t i)
{
    static const ordered_json none;
    return params.is_array() && i < params.size() ? params[i] : none;
}
} // namespace

namespace pairing
{
std::string unsavedReason(CredentialStore::Problem problem)
{
    switch (problem)
    {
        case CredentialStore::Problem::noStore: return "unsaved-nostore";
        case CredentialStore::Problem::noAnswer: return "unsaved-noanswer";
        default: return "unsaved-refused";
    }
}

std::string newClientId()
{
    return QUuid::createUuid().toString(QUuid::Id128).toLower().toStdString();
}

std::optional<BridgeCall> bridgeCall(const std::string& message)
{
    const ordered_json event = wire::parseLine(message);
    if (!event.is_object())
        return std::nullopt;
    const auto eventId = event.find("eventId");
    if (eventId == event.end() || !eventId->is_string() || *eventId != "__juce__invoke")
        return std::nullopt;
    const auto payload = event.find("payload");
    if (payload == event.end() || !payload->is_object())
        return std::nullopt;
    BridgeCall call;
    const auto name = payload->find("name");
    if (name == payload->end() || !name->is_string())
        return std::nullopt;
    call.name = name->get<std::string>();
    if (const auto params = payload->find("params"); params != payload->end())
    {
        if (!params->is_array())
            return std::nullopt;
        call.params = *params;
    }
    // The page's own promise number comes back as it was sent; nothing else is echoed.
    if (const auto id = payload->find("resultId"); id != payload->end() && (id->is_number() || id->is_string()))
        call.resultId = *id;
    return call;
}
} // namespace pairing

Pairing::Pairing(Settings& properties_, CredentialStore& tokens_, std::string& currentIp_, RemoteLink& link_,
                 std::string computerName_, Emit toPage_)
    : properties(properties_), tokens(tokens_), currentIp(currentIp_), link(link_),
      computerName(std::move(computerName_)), toPage(std::move(toPage_))
{
}

void Pairing::start()
{
    if (!properties.available())
        return;
    if (properties.value("clientId").empty())
    {
        properties.setValue("clientId", pairing::newClientId());
        properties.saveIfNeeded();
    }
    for (const std::string& key : properties.keysStartingWith(tokenKeyPrefix))
        migrateFromFile(key);
}

void Pairing::migrateFromFile(const std::string& key)
{
    if (!properties.contains(key))
        return;
    const CredentialStore::Item item = tokens.read(key);
    if (item.status == CredentialStore::Status::unavailable)
        return; // keep it where it is until a store can take it
    // The store's own item wins; the file's copy only fills a gap.
    if (item.status == CredentialStore::Status::notFound && !tokens.write(key, properties.value(key)))
        return;
    properties.removeValue(key);
    properties.saveIfNeeded();
}

std::string Pairing::storedToken(const std::string& uid)
{
    const std::string key = tokenKeyPrefix + uid;
    migrateFromFile(key);
    const CredentialStore::Item item = tokens.read(key);
    return item.status == CredentialStore::Status::found ? item.value : std::string();
}

std::string Pairing::beaconUid(const std::string& ip) const
{
    for (const auto& phone : link.phones())
        if (phone.value("ip", "") == ip)
            return wire::textOf(phone.value("uid", ordered_json()));
    return {};
}

std::string Pairing::tokenFor(const std::string& ip)
{
    if (!properties.available())
        return {};
    std::string uid = beaconUid(ip);
    if (uid.empty())
        uid = properties.value(uidKeyPrefix + ip);
    return uid.empty() ? std::string() : storedToken(uid);
}

std::string Pairing::helloFor(const std::string& code) const
{
    const std::string id = properties.available() ? properties.value("clientId") : std::string("unknown");
    return wire::lineOf(wire::hello(code, id, computerName));
}

ordered_json Pairing::invoke(const std::string& name, const ordered_json& params)
{
    if (name == "rmPhones")
        return rmPhones();
    if (name == "rmInfo")
        return rmInfo();
    if (name == "rmSetLang")
        return rmSetLang(params);
    if (name == "rmConnect")
        return rmConnect(params);
    if (name == "rmSend")
        return rmSend(params);
    if (name == "rmDisconnect")
        return rmDisconnect();
    for (const Functions& more : moreFunctions)
        if (auto result = more(name, params))
            return std::move(*result);
    return nullptr;
}

ordered_json Pairing::rmPhones() const
{
    return link.phones();
}

ordered_json Pairing::rmInfo() const
{
    ordered_json info;
    info["computer"] = computerName;
    info["last"] = properties.available() ? properties.value("lastPhone") : std::string();
    info["ver"] = pairing::version;
    info["lang"] = properties.available() ? properties.value("lang", "en") : std::string("en");
    return info;
}

bool Pairing::rmSetLang(const ordered_json& params)
{
    const ordered_json& first = param(params, 0);
    properties.setValue("lang", first.is_null() || wire::textOf(first) != "id" ? "en" : "id");
    properties.saveIfNeeded();
    return true;
}

bool Pairing::rmConnect(const ordered_json& params)
{
    const std::string ip = wire::textOf(param(params, 0));
    const ordered_json& portArg = param(params, 1);
    const int port = portArg.is_null() && !(params.is_array() && params.size() > 1) ? RemoteLink::defaultPhonePort
                                                                                   : wire::wholeNumber(portArg);
    const std::string code = wire::textOf(param(params, 2));

    const std::string hello = helloFor(code);
    currentIp = ip;
    // A typed code asks for a new pairing: no stored proof goes with it, so a phone that lost
    // its pairing (or a stranger that failed one) is paired again by code alone, and the stored
    // token is replaced only by that pairing's welcome.
    const std::string token = code.empty() ? tokenFor(ip) : std::string();
    opened.connection = link.connect(ip, port, hello, token);
    opened.ip = ip;
    opened.mayPair = !code.empty() || token.size() == tokenLength;

    properties.setValue("lastPhone", ip + ":" + std::to_string(port));
    properties.saveIfNeeded();
    return true;
}

bool Pairing::rmSend(const ordered_json& params)
{
    if (!params.is_array() || params.empty())
        return false;
    return link.send(wire::textOf(params[0]));
}

bool Pairing::rmDisconnect()
{
    link.disconnect();
    return true;
}

std::optional<ordered_json> Pairing::bridgeMessage(const std::string& message)
{
    const auto call = pairing::bridgeCall(message);
    if (!call)
        return std::nullopt;
    ordered_json complete;
    complete["promiseId"] = call->resultId;
    complete["result"] = invoke(call->name, call->params);
    return complete;
}

void Pairing::lineFromPhone(const std::string& line, uint64_t connection)
{
    // Too deep to be any message of the phone: it reaches the page as a damaged line does.
    if (!wire::shallowEnough(line))
    {
        toPage("rm", "null");
        return;
    }
    if (!wire::mayBeWelcome(line))
    {
        toPage("rm", line);
        return;
    }
    // Only the first welcome of the current connection pairs; later ones, and those of a
    // connection already replaced, go to the page and touch nothing.
    const bool pairs = connection != welcomedConnection && connection == opened.connection && opened.mayPair;
    welcomedConnection = connection;
    ordered_json parsed = wire::parseLine(line);
    if (parsed.is_discarded())
        parsed = nullptr;
    const bool isObject = parsed.is_object();
    const std::string uid =
        wire::hexOnly(wire::textOf(isObject ? parsed.value("uid", ordered_json()) : ordered_json()), maxUidLength);
    const std::string token =
        wire::hexOnly(wire::textOf(isObject ? parsed.value("token", ordered_json()) : ordered_json()));

    if (pairs && properties.available() && !uid.empty())
    {
        properties.setValue(uidKeyPrefix + opened.ip, uid);
        if (token.size() == tokenLength)
        {
            if (tokens.write(tokenKeyPrefix + uid, token))
                properties.removeValue(tokenKeyPrefix + uid); // a stale copy in the file goes with it
            else
                toPage(pairing::storeEvent, pairing::unsavedReason(tokens.lastProblem())); // said before the welcome
        }
        properties.saveIfNeeded();
    }

    if (isObject)
        parsed.erase("token");
    toPage("rm", wire::lineOf(parsed));
}

void Pairing::connectionClosed(const std::string& reason, RemoteLink::Ending ending, uint64_t connection)
{
    // A close posted by a connection that has since been replaced or disconnected: the page
    // has moved on, and it must not speak for the connection that is there now.
    if (connection != link.currentConnection())
        return;
    // A failed proof keeps the stored pairing: the phone that failed may be anything on the
    // network that claims the phone's address or id.
    toPage("rmclosed", ending == RemoteLink::Ending::phoneUnproven ? std::string(pairing::replacementReason) : reason);
}
