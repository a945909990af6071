// The writer and the checker of scripts/killsave.sh.
//   SaveLoop write FILE  adds reminders for ever, printing "saved N" once the file
//                        holds N reminders;
//   SaveLoop check FILE  starts as the program does (which removes the temporaries a
//                        killed write left) and prints the reminders it reads and the
//                        temporaries still beside the file.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/ReminderEditor.h"
#include "core/ReminderTable.h"

int main(int argc, char** argv) {
    using namespace quillot;
    if (argc != 3) return 2;
    const std::filesystem::path file = argv[2];
    const LocalDateTime now{std::chrono::year_month_day{std::chrono::year(2030),
                                                        std::chrono::month(1), std::chrono::day(1)},
                            TimeOfDay(8 * 3600)};
    LoadedSettings loaded = LoadSettings(file, now, "");
    if (!loaded.ReadStatus) return 3;
    if (std::strcmp(argv[1], "check") == 0) {
        int temporaries = 0;
        for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
            if (entry.path().filename().string().starts_with(".System.ini.tmp-")) ++temporaries;
        std::printf("%zu %d\n", loaded.Reminders.size(), temporaries);
        return 0;
    }
    ReminderInput input;
    input.Topic = "提醒";
    input.Content = "第一行\n第二行 D:\\资料";
    input.StartDate = now.date;
    input.StartTimeText = "09:00";
    input.IsOnlyThisDay = false;
    input.IsEveryDay = true;
    for (;;) {
        if (!SaveReminder(file, loaded.Reminders, input, "").Status) return 1;
        std::printf("saved %zu\n", loaded.Reminders.size());
        std::fflush(stdout);
    }
}
