#pragma once

// A calendar server in memory with the behaviour of a CalDAV collection that the sync
// relies on: a new ETag on every write, sync tokens over a log of changes (a token it
// no longer knows gives the complete list), If-Match and If-None-Match: * answered
// with Conflict, and deletes of what is gone counted as done. Tests edit it as another
// client would, break chosen requests, run code before a chosen request, and count
// the requests of each kind. Every call is safe from any thread.

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/CalendarServer.h"

namespace quillot::testing {

class MemoryCalendarServer : public CalendarServer {
public:
    enum class Request { Changes, Fetch, Put, Remove };

    struct Event {
        std::string ETag;
        std::string Text;
    };

    explicit MemoryCalendarServer(std::string calendarPath = "/user/calendar/")
        : calendarPath_(std::move(calendarPath)) {}

    // --- How the server behaves ------------------------------------------------------

    // Without sync-collection every changes() lists the whole calendar (Complete) and
    // gives no token, as a server without RFC 6578 does.
    void setSyncCollection(bool offered) {
        std::lock_guard lock(mutex_);
        syncCollection_ = offered;
    }
    // A PUT answered without an ETag, as some servers do.
    void setETagOnPut(bool given) {
        std::lock_guard lock(mutex_);
        etagOnPut_ = given;
    }
    // Every token given so far is forgotten: the next changes() gives the whole list.
    void forgetTokens() {
        std::lock_guard lock(mutex_);
        forgottenBefore_ = log_.size();
    }

    // Request number `k` (counted from 1 over every request since the last
    // resetCounts) fails with `kind`. With `applied`, it takes effect on the server
    // first and only its answer is lost, as when a connection breaks after the
    // server wrote.
    void failRequest(std::size_t k, RemoteError::Kind kind, bool applied = false) {
        std::lock_guard lock(mutex_);
        faults_[k] = {kind, applied};
    }
    // Runs `callback` before request number `k` is served (to edit the data file or
    // the server in the middle of a sync).
    void beforeRequest(std::size_t k, std::function<void()> callback) {
        std::lock_guard lock(mutex_);
        callbacks_[k] = std::move(callback);
    }
    void clearFaults() {
        std::lock_guard lock(mutex_);
        faults_.clear();
        callbacks_.clear();
    }

    std::size_t count(Request request) const {
        std::lock_guard lock(mutex_);
        const auto found = counts_.find(request);
        return found != counts_.end() ? found->second : 0;
    }
    std::size_t requests() const {
        std::lock_guard lock(mutex_);
        return served_;
    }
    void resetCounts() {
        std::lock_guard lock(mutex_);
        counts_.clear();
        served_ = 0;
    }

    // --- Another client's view ------------------------------------------------------

    std::map<std::string, Event> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // Writes the event unconditionally; returns its new ETag.
    std::string write(const std::string& href, std::string text) {
        std::lock_guard lock(mutex_);
        return store(href, std::move(text));
    }
    void erase(const std::string& href) {
        std::lock_guard lock(mutex_);
        if (events_.erase(href) != 0) log_.push_back(href);
    }

    // --- CalendarServer ---------------------------------------------------------------

    RemoteError changes(const std::string& token, RemoteChanges& out) override {
        std::unique_lock lock(mutex_);
        bool applied = false;
        if (RemoteError error = serve(lock, Request::Changes, applied); error.failed() && !applied)
            return error;
        out = {};
        const std::size_t since = parseToken(token);
        if (!syncCollection_ || since == kUnknown) {
            out.Complete = true;
            for (const auto& [href, event] : events_) out.Changed.push_back({href, event.ETag});
        } else {
            std::set<std::string> touched(log_.begin() + std::ptrdiff_t(since), log_.end());
            for (const std::string& href : touched) {
                if (const auto found = events_.find(href); found != events_.end())
                    out.Changed.push_back({href, found->second.ETag});
                else
                    out.Removed.push_back(href);
            }
        }
        if (syncCollection_) out.Token = "token-" + std::to_string(log_.size());
        return lostAnswer(applied);
    }

    RemoteError fetch(const std::vector<std::string>& hrefs,
                      std::vector<RemoteEvent>& out) override {
        std::unique_lock lock(mutex_);
        bool applied = false;
        if (RemoteError error = serve(lock, Request::Fetch, applied); error.failed() && !applied)
            return error;
        out.clear();
        for (const std::string& href : hrefs)
            if (const auto found = events_.find(href); found != events_.end())
                out.push_back({href, found->second.ETag, found->second.Text});
        return lostAnswer(applied);
    }

    RemoteError put(const std::string& href, const std::string& text, const std::string& ifMatch,
                    std::string& etag) override {
        std::unique_lock lock(mutex_);
        bool applied = false;
        if (RemoteError error = serve(lock, Request::Put, applied); error.failed() && !applied)
            return error;
        const auto found = events_.find(href);
        const bool holds = ifMatch.empty()
                               ? found == events_.end()
                               : found != events_.end() && found->second.ETag == ifMatch;
        if (!holds) return {RemoteError::Kind::Conflict, 412, "precondition failed"};
        const std::string stored = store(href, text);
        etag = etagOnPut_ ? stored : std::string();
        return lostAnswer(applied);
    }

    RemoteError remove(const std::string& href, const std::string& ifMatch) override {
        std::unique_lock lock(mutex_);
        bool applied = false;
        if (RemoteError error = serve(lock, Request::Remove, applied); error.failed() && !applied)
            return error;
        const auto found = events_.find(href);
        if (found == events_.end()) return lostAnswer(applied);
        if (!ifMatch.empty() && found->second.ETag != ifMatch)
            return {RemoteError::Kind::Conflict, 412, "precondition failed"};
        events_.erase(found);
        log_.push_back(href);
        return lostAnswer(applied);
    }

    std::string hrefFor(std::string_view uid) const override {
        return calendarPath_ + std::string(uid) + ".ics";
    }

private:
    static constexpr std::size_t kUnknown = std::size_t(-1);

    struct Fault {
        RemoteError::Kind Kind = RemoteError::Kind::None;
        bool Applied = false;
    };

    std::size_t parseToken(const std::string& token) const {
        if (!token.starts_with("token-")) return kUnknown;
        std::size_t value = 0;
        for (const char c : std::string_view(token).substr(6)) {
            if (c < '0' || c > '9') return kUnknown;
            value = value * 10 + std::size_t(c - '0');
        }
        if (value < forgottenBefore_ || value > log_.size()) return kUnknown;
        return value;
    }

    std::string store(const std::string& href, std::string text) {
        Event& event = events_[href];
        event.ETag = "\"etag-" + std::to_string(++etagCounter_) + "\"";
        event.Text = std::move(text);
        log_.push_back(href);
        return event.ETag;
    }

    // Counts the request and runs what the test asked for before it. The callback runs
    // without the lock, so that it may edit the server.
    RemoteError serve(std::unique_lock<std::mutex>& lock, Request request, bool& applied) {
        const std::size_t number = ++served_;
        ++counts_[request];
        if (const auto found = callbacks_.find(number); found != callbacks_.end()) {
            const std::function<void()> callback = found->second;
            lock.unlock();
            callback();
            lock.lock();
        }
        const auto fault = faults_.find(number);
        if (fault == faults_.end()) return {};
        applied = fault->second.Applied;
        pending_ = {fault->second.Kind, fault->second.Kind == RemoteError::Kind::Server ? 503 : 0,
                    "injected fault"};
        return pending_;
    }

    RemoteError lostAnswer(bool applied) {
        if (!applied) return {};
        RemoteError error = pending_;
        pending_ = {};
        return error;
    }

    mutable std::mutex mutex_;
    std::string calendarPath_;
    std::map<std::string, Event> events_;
    std::vector<std::string> log_;  // the href of every write and delete, in order
    std::size_t forgottenBefore_ = 0;
    std::size_t etagCounter_ = 0;
    bool syncCollection_ = true;
    bool etagOnPut_ = true;
    std::map<std::size_t, Fault> faults_;
    std::map<std::size_t, std::function<void()>> callbacks_;
    std::map<Request, std::size_t> counts_;
    std::size_t served_ = 0;
    RemoteError pending_;
};

}  // namespace quillot::testing
