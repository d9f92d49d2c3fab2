// The pairing tokens live in the operating system's credential store (Keychain, Credential
// Manager, Secret Service) through QtKeychain: one item per key under one service name.
//
// Calls are synchronous for the caller but never spin its event loop: the store's jobs run on a
// thread of their own ("tolva-keys") and the caller waits for the answer with a bound. A nested
// event loop on the message thread would let later lines from the phone overtake the one being
// handled. A store that is missing, locked or refuses answers `unavailable`; nothing is ever
// written to a plain file in its place.
#pragma once

#include <chrono>
#include <functional>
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

    // Why the last call got no answer it could use.
    enum class Problem
    {
        none,
        noStore,  // no credential store on this system
        refused,  // the store (or the user at its prompt) refused, or failed
        noAnswer, // no answer within the wait
    };

    // How a caller waits for the store: until `ready()` or `limit` has passed. The default blocks
    // the calling thread; the program waits in a way that keeps its window alive while the
    // system asks the user for the keyring's password.
    using Waiter = std::function<void(const std::function<bool()>& ready, std::chrono::milliseconds limit)>;

    explicit CredentialStore(std::string service = defaultService, int waitMs = 5000);
    ~CredentialStore();
    CredentialStore(const CredentialStore&) = delete;
    CredentialStore& operator=(const CredentialStore&) = delete;

    Item read(const std::string& key);
    bool write(const std::string& key, const std::string& value);
    // True when the item is gone afterwards (also when there was none).
    bool remove(const std::string& key);

    void setWaiter(Waiter waiter, int waitMs);
    Problem lastProblem() const;

private:
    struct Worker;
    std::unique_ptr<Worker> worker;
};
