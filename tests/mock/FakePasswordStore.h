#pragma once

// The password store in memory, answering as the real one does: later, from the event
// loop, never inside the call. It can play a desktop without a secret store.

#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>

#include "platform/PasswordStore.h"

namespace quillot {

class FakePasswordStore final : public PasswordStore {
public:
    void read(const QString& key, ReadDone done) override {
        ++reads;
        const Result result = answer != Result::Ok      ? answer
                              : passwords.contains(key) ? Result::Ok
                                                        : Result::NotFound;
        const QString password = result == Result::Ok ? passwords.value(key) : QString();
        later([done = std::move(done), result, password] { done(result, password); });
    }
    void write(const QString& key, const QString& password, WriteDone done) override {
        ++writes;
        if (answer == Result::Ok) passwords.insert(key, password);
        later([done = std::move(done), result = answer] { done(result); });
    }
    void erase(const QString& key, WriteDone done) override {
        ++erases;
        if (answer == Result::Ok) passwords.remove(key);
        later([done = std::move(done), result = answer] { done(result); });
    }

    // Ok: a working store; NoStore or Failed: every call answers so.
    Result answer = Result::Ok;
    QMap<QString, QString> passwords;
    int reads = 0;
    int writes = 0;
    int erases = 0;

private:
    template <typename Call>
    void later(Call call) {
        QTimer::singleShot(0, &context_, std::move(call));
    }
    // Answers still queued when the store goes are dropped with it.
    QObject context_;
};

}  // namespace quillot
