#pragma once

// The sync password in the desktop's secret store (the Secret Service, KWallet) through
// QtKeychain, never in the data file. Where no store is running the program keeps the
// password in memory only and asks for it at each start.

#include <QString>
#include <functional>
#include <memory>

namespace quillot {

class PasswordStore {
public:
    enum class Result {
        Ok,
        NotFound,  // the store holds no password under this key
        NoStore,   // no secret store is running, or the user refused it access
        Failed,    // the store answered with an error
    };
    using ReadDone = std::function<void(Result, const QString& password)>;
    using WriteDone = std::function<void(Result)>;

    virtual ~PasswordStore() = default;

    // Each call answers once, later, on the calling thread from its event loop; never
    // from inside the call and never in a nested event loop. `key` names the account
    // (user@server).
    virtual void read(const QString& key, ReadDone done) = 0;
    virtual void write(const QString& key, const QString& password, WriteDone done) = 0;
    virtual void erase(const QString& key, WriteDone done) = 0;
};

// The desktop's store through QtKeychain, under the service name "Quillot".
std::unique_ptr<PasswordStore> MakeDesktopPasswordStore();

}  // namespace quillot
