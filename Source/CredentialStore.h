// The pairing tokens live in the operating system's credential store (Keychain, Credential
// Manager, Secret Service) through QtKeychain: one item per key under one service name.
//
// Calls are synchronous for the caller but never spin its event loop: the store's jobs run on a
// thread of their own ("tolva-keys") and the caller waits for the answer with a bound. A nested
// event loop on the message thread would let later lines from the phone overtake the one being
// handled. A store that is missing, locked or refuses answers `unavailable`; nothing is ever
// written to a plain file in its place.
#pragma once

#include <memory>
#include <string>

class CredentialStore
{
public:
    static constexpr const char* defaultService = "Tolva Remote";

    enum class Status
    {
        found,
        notFound,    // the store answered: there is no such item
        unavailable, // no store, access refused, or no answer in time
    };

    struct Item
    {
        Status status = Status::unavailable;
        std::string value; // only with Status::found
    };

    explicit CredentialStore(std::string service = defaultService, int waitMs = 5000);
    ~CredentialStore();
    CredentialStore(const CredentialStore&) = delete;
    CredentialStore& operator=(const CredentialStore&) = delete;

    Item read(const std::string& key);
    bool write(const std::string& key, const std::string& value);
    // True when the item is gone afterwards (also when there was none).
    bool remove(const std::string& key);

private:
    struct Worker;
    std::unique_ptr<Worker> worker;
};
