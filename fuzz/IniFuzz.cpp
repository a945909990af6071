// Arbitrary bytes as a data file: parsing must not crash, reads must stay within
// their limits, edits must behave, what Serialize writes must read back the same, and
// no readable line may come out as U+FFFD. Seed it with tests/core/fixtures/ini.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/DataFile.h"
#include "core/DateText.h"
#include "core/DueCheck.h"
#include "core/IniFile.h"
#include "core/Text.h"
#include "core/TextEncoding.h"
#include "fuzz/FuzzCheck.h"

namespace {

using quillot::IniDocument;

// The data file's readers on any value: a date or time that reads back formats to
// the same moment, a description survives its one-line form, a reminder made of
// the value can be judged without a crash.
void CheckDataFileReaders(const std::string& section, const std::string& value) {
    if (const auto date = quillot::ParseDate(value)) {
        Check(date->ok());
        Check(quillot::FormatDate(*date) == value);
    }
    if (const auto time = quillot::ParseTime(value)) {
        Check(time->count() >= 0 && time->count() < 24 * 3600);
        Check(quillot::ParseTime(quillot::FormatTime(*time)) == time);
    }
    const std::string stored = quillot::EncodeDescription(value);
    Check(stored.find('\n') == std::string::npos && stored.find('\r') == std::string::npos);
    Check(quillot::DecodeDescription(stored) == value);
    (void)quillot::DecodeDescription(value);
    (void)quillot::ReminderNumber(section);
    (void)quillot::TrimBlanks(value);
    (void)quillot::Utf16Length(value);

    quillot::Reminder reminder;
    reminder.StartDate = reminder.EndDate = reminder.ReleaseDate = value;
    reminder.StartTime = value;
    reminder.LastInterval = static_cast<int>(quillot::ReminderNumber(value) % 100000);
    reminder.IsEveryWeek = true;
    reminder.Weekdays.insert(std::chrono::Monday);
    const quillot::LocalDateTime now{
        std::chrono::year_month_day{std::chrono::year(2026), std::chrono::month(12),
                                    std::chrono::day(14)},
        quillot::TimeOfDay(12 * 3600)};
    (void)quillot::IsReminderDue(reminder, now);
}

// Every read of every key of every section: values are bounded and valid UTF-8,
// the typed readers agree with the text reader.
void CheckReads(const IniDocument& document) {
    for (const std::string& section : document.sectionNames()) {
        Check(document.hasSection(section));
        for (const std::string& key : document.keyNames(section)) {
            const std::optional<std::string> value = document.find(section, key);
            Check(value.has_value());
            Check(quillot::Utf16Length(*value) <= quillot::kMaxIniValueLength);
            Check(quillot::IsValidUtf8(*value));
            Check(document.readString(section, key, "default") == *value);
            const int integer = document.readInteger(section, key, 7);
            const bool flag = document.readBool(section, key, true);
            if (integer != 7) Check(flag == (integer != 0));

            CheckDataFileReaders(section, *value);
        }
    }
}

// The document read back from its own text has the same sections, keys and values.
void CheckRoundTrip(const IniDocument& document) {
    const std::string text = document.serialize();
    const IniDocument reread = IniDocument::parse(text);
    const std::vector<std::string> sections = document.sectionNames();
    Check(reread.sectionNames() == sections);
    for (const std::string& section : sections) {
        const std::vector<std::string> keys = document.keyNames(section);
        Check(reread.keyNames(section) == keys);
        for (const std::string& key : keys)
            Check(reread.find(section, key) == document.find(section, key));
    }
    // Serializing is stable: the second round gives the same bytes.
    Check(reread.serialize() == text);
}

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Whether every line is text in one of the encodings read line by line: UTF-8 or
// code page 936. UTF-16 may hold lone surrogates, and a U+FFFD that was in the file
// stays, so both are left out.
bool EveryLineReadable(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) return false;
    if (bytes.find(kReplacementCharacter) != std::string_view::npos) return false;
    // A byte order mark names the encoding and is no text of the first line.
    for (const std::string_view mark : {"\xEF\xBB\xBF", "\x84\x31\x95\x33"}) {
        if (bytes.starts_with(mark)) bytes.remove_prefix(mark.size());
    }
    quillot::CodePage936Decoder decoder;
    std::string scratch;
    while (!bytes.empty()) {
        const std::size_t end = std::min(bytes.find_first_of("\r\n"), bytes.size());
        const std::string_view line = bytes.substr(0, end);
        if (!quillot::IsValidUtf8(line) && decoder.decode(line, scratch) != 0) return false;
        bytes.remove_prefix(std::min(end + 1, bytes.size()));
    }
    return true;
}

// What a read gives back after WriteString of `value`.
std::string ExpectedValue(std::string_view value) {
    value = value.substr(0, std::min(value.find_first_of("\r\n"), value.size()));
    const std::string valid = quillot::ToValidUtf8(value);
    const std::string_view trimmed = quillot::TrimSpacesAndTabs(valid);
    return std::string(
        trimmed.substr(0, quillot::Utf16PrefixLength(trimmed, quillot::kMaxIniValueLength)));
}

// A name from the document now and then, so that edits hit existing sections and keys.
std::string PickName(FuzzedDataProvider& provider, const std::vector<std::string>& names) {
    if (!names.empty() && provider.ConsumeBool()) {
        return names[provider.ConsumeIntegralInRange<std::size_t>(0, names.size() - 1)];
    }
    return provider.ConsumeRandomLengthString(24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const std::string bytes = provider.ConsumeRandomLengthString(size);
    IniDocument document = IniDocument::parse(bytes);

    // A file that needed no conversion comes back byte for byte when nothing changed;
    // one that did comes back as UTF-8, and readable text never as U+FFFD.
    if (!document.convertedOnLoad()) Check(document.serialize() == bytes);
    Check(quillot::IsValidUtf8(document.serialize()));
    if (EveryLineReadable(bytes)) {
        Check(document.serialize().find(kReplacementCharacter) == std::string::npos);
    }
    CheckReads(document);
    CheckRoundTrip(document);
    // Whatever numbers the sections hold (item_9223372036854775807 too), a new
    // reminder's name is one not in use.
    Check(!document.hasSection(quillot::NewReminderId(document)));

    for (int step = 0; step < 32 && provider.remaining_bytes() > 0; ++step) {
        const std::vector<std::string> sections = document.sectionNames();
        const std::string section = PickName(provider, sections);
        const std::vector<std::string> keys = document.keyNames(section);
        switch (provider.ConsumeIntegralInRange(0, 4)) {
            case 0: {
                const std::string key = PickName(provider, keys);
                const std::string value = provider.ConsumeRandomLengthString(64);
                document.writeString(section, key, value);
                if (IniDocument::isValidKeyName(key)) {
                    Check(document.find(section, key) == ExpectedValue(value));
                }
                break;
            }
            case 1: {
                const std::string key = PickName(provider, keys);
                const int value = provider.ConsumeIntegral<int>();
                document.writeInteger(section, key, value);
                if (IniDocument::isValidKeyName(key)) {
                    Check(document.readInteger(section, key, value == 0 ? 1 : 0) == value);
                }
                break;
            }
            case 2: {
                const std::string key = PickName(provider, keys);
                const bool value = provider.ConsumeBool();
                document.writeBool(section, key, value);
                if (IniDocument::isValidKeyName(key)) {
                    Check(document.readBool(section, key, !value) == value);
                }
                break;
            }
            case 3:
                document.eraseSection(section);
                Check(!document.hasSection(section));
                break;
            case 4: {
                const std::string key = PickName(provider, keys);
                document.deleteKey(section, key);
                break;
            }
        }
    }
    CheckReads(document);
    CheckRoundTrip(document);
    return 0;
}
