#pragma once

// A CalendarServer that passes every call on to the real one, counts the calls by kind,
// and lets a test act just before a call goes out: stop the server in the middle of a
// sync, or change an event between the sync's read and its write.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/CalendarServer.h"

namespace quillot {

class ObservedServer final : public CalendarServer {
public:
    enum class Call { Changes, Fetch, Put, Remove };

    struct Counts {
        std::size_t Changes = 0;
        std::size_t Fetch = 0;
        std::size_t Put = 0;
        std::size_t Remove = 0;
        std::size_t total() const { return Changes + Fetch + Put + Remove; }
    };

    explicit ObservedServer(CalendarServer& inner) : inner_(inner) {}

    // Called before each call is passed on, with the number of calls before it and the
    // event's address (the first one for a fetch; empty for changes).
    std::function<void(Call, std::size_t, const std::string&)> before;

    const Counts& counts() const { return counts_; }

    RemoteError changes(const std::string& token, RemoteChanges& out) override {
        notify(Call::Changes, {});
        ++counts_.Changes;
        return inner_.changes(token, out);
    }
    RemoteError fetch(const std::vector<std::string>& hrefs,
                      std::vector<RemoteEvent>& out) override {
        notify(Call::Fetch, hrefs.empty() ? std::string() : hrefs.front());
        ++counts_.Fetch;
        return inner_.fetch(hrefs, out);
    }
    RemoteError put(const std::string& href, const std::string& text, const std::string& ifMatch,
                    std::string& etag) override {
        notify(Call::Put, href);
        ++counts_.Put;
        return inner_.put(href, text, ifMatch, etag);
    }
    RemoteError remove(const std::string& href, const std::string& ifMatch) override {
        notify(Call::Remove, href);
        ++counts_.Remove;
        return inner_.remove(href, ifMatch);
    }
    std::string hrefFor(std::string_view uid) const override { return inner_.hrefFor(uid); }

private:
    void notify(Call call, const std::string& href) {
        if (before) before(call, counts_.total(), href);
    }

    CalendarServer& inner_;
    Counts counts_;
};

}  // namespace quillot
