#include "core/DataFile.h"

#include <limits>
#include <system_error>

#include "core/DateText.h"
#include "core/ReminderKeys.h"
#include "core/ReminderTable.h"
#include "core/Text.h"

namespace quillot {

std::filesystem::path DataFilePath(const std::filesystem::path& executableDirectory) {
    return executableDirectory / std::string(kDataFileName);
}

bool IsReminderSection(std::string_view sectionName) {
    return sectionName.find(kReminderSectionMarker) != std::string_view::npos;
}

std::int64_t ReminderNumber(std::string_view sectionName) {
    const auto underscore = sectionName.find('_');
    if (underscore == std::string_view::npos) return 0;
    return ParseDecimal<std::int64_t>(TrimBlanks(sectionName.substr(underscore + 1))).value_or(0);
}

std::int64_t GetMaxReminderNumber(const IniDocument& document) {
    std::int64_t maximum = 0;
    for (const std::string& name : document.sectionNames()) {
        if (!IsReminderSection(name)) continue;
        const std::int64_t number = ReminderNumber(name);
        if (number > maximum) maximum = number;
    }
    return maximum;
}

std::int64_t GetMaxReminderNumber(const std::filesystem::path& dataFile) {
    std::error_code error;
    if (!std::filesystem::exists(dataFile, error)) return 0;
    return GetMaxReminderNumber(IniDocument::load(dataFile));
}

std::string NewReminderId(std::int64_t maxReminderNumber) {
    return std::string(kReminderSectionMarker) + std::to_string(maxReminderNumber + 1);
}

std::string NewReminderId(const IniDocument& document) {
    // The largest number says where to start; a section spelled another way ("Item_9",
    // which the count passes over) would still take the name, as names compare without
    // regard to case, so the first number whose name is free wins. A file holds fewer
    // sections than there are numbers, so one comes soon, also past the largest.
    const std::int64_t maximum = GetMaxReminderNumber(document);
    std::int64_t number = maximum < std::numeric_limits<std::int64_t>::max() ? maximum : 0;
    for (;; ++number) {
        std::string name = NewReminderId(number);
        if (!document.hasSection(name)) return name;
    }
}

std::string EncodeDescription(std::string_view description) {
    std::string stored;
    stored.reserve(description.size());
    for (char c : description) {
        switch (c) {
            case '\\':
                stored += "\\\\";
                break;
            case '\n':
                stored += "\\n";
                break;
            case '\r':
                stored += "\\r";
                break;
            default:
                stored += c;
        }
    }
    return stored;
}

std::string DecodeDescription(std::string_view stored) {
    std::string description;
    description.reserve(stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const char c = stored[i];
        if (c == '\\' && i + 1 < stored.size()) {
            const char escaped = stored[i + 1];
            if (escaped == '\\' || escaped == 'n' || escaped == 'r') {
                description += escaped == '\\' ? '\\' : escaped == 'n' ? '\n' : '\r';
                ++i;
                continue;
            }
        }
        description += c;
    }
    return description;
}

void WriteReminderSection(IniDocument& document, const Reminder& reminder) {
    for (const ReminderKey& key : ReminderKeys()) key.Write(document, reminder.Id, key, reminder);
}

SysSettings ReadSysSet(const IniDocument& document, std::string_view defaultMusicPath) {
    SysSettings settings;
    settings.IsUseScene = document.readBool(kSysSetSection, "IsUseScene", false);
    settings.EyeSightTime = document.readInteger(kSysSetSection, "EyeSightTime", 60);
    settings.SceneStayTime = document.readInteger(kSysSetSection, "SceneStayTime", 5000);
    settings.IsSceneRandom = document.readBool(kSysSetSection, "IsSceneRandom", false);
    settings.IsUseMusic = document.readBool(kSysSetSection, "IsUseMusic", false);
    settings.MusicPath = document.readString(kSysSetSection, "MusicPath", defaultMusicPath);
    return settings;
}

void WriteSysSet(IniDocument& document, const SysSettings& settings) {
    document.writeBool(kSysSetSection, "IsUseScene", settings.IsUseScene);
    document.writeBool(kSysSetSection, "IsSceneRandom", settings.IsSceneRandom);
    document.writeBool(kSysSetSection, "IsUseMusic", settings.IsUseMusic);
    document.writeString(kSysSetSection, "MusicPath", settings.MusicPath);
    document.writeInteger(kSysSetSection, "EyeSightTime", settings.EyeSightTime);
    document.writeInteger(kSysSetSection, "SceneStayTime", settings.SceneStayTime);
}

std::vector<std::string> ReadEyeRestPictures(const IniDocument& document) {
    std::vector<std::string> paths;
    for (const std::string& key : document.keyNames(kScenePicSection))
        paths.push_back(document.readString(kScenePicSection, key, ""));
    return paths;
}

void RewriteEyeRestPictures(IniDocument& document, std::size_t oldCount,
                            const std::vector<std::string>& paths) {
    for (std::size_t i = 0; i < oldCount; ++i)
        document.deleteKey(kScenePicSection, "ScenePath" + std::to_string(i));
    for (std::size_t j = 0; j < paths.size(); ++j)
        document.writeString(kScenePicSection, "ScenePath" + std::to_string(j), paths[j]);
}

IoStatus SaveSystemSettings(const std::filesystem::path& dataFile, const SysSettings& settings,
                            std::size_t oldPictureCount,
                            const std::vector<std::string>& eyeRestPictures) {
    IniFile file(dataFile);
    return file.update([&](IniDocument& document) {
        WriteSysSet(document, settings);
        RewriteEyeRestPictures(document, oldPictureCount, eyeRestPictures);
    });
}

}  // namespace quillot
