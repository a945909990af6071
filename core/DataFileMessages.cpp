/*
 * Turns a failed IoStatus into a Chinese message for the user. DataFileFailureText asks
 * FailureReason for the cause and wraps it in a sentence that depends on the action and says what
 * the failure means for the user's data. FailureReason in turn prefers the wording of
 * ReasonOfErrno and falls back on the system's text.
 */
#include "core/DataFileMessages.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "core/IniDocument.h"

namespace quillot {
namespace {

std::string ReasonOfErrno(int code) {
    switch (code) {
        case EFBIG:
            // EFBIG stands for the program's own limits on size and sections here. The shift by 20
            // divides by 1048576, turning bytes into whole megabytes.
            return "文件太大（超过 " + std::to_string(kMaxDataFileBytes >> 20) + " MB 或多于 " +
                   std::to_string(kMaxDataFileSections) +
                   " 节），远超任何提醒列表，为免程序卡住没有读取，也不会改写它";
        case EACCES:
        case EPERM:
            return "没有访问权限（文件或所在文件夹是只读的，或属于其他用户）";
        case EROFS:
            return "文件系统是只读的";
        case ENOSPC:
            return "磁盘空间已满";
        case EDQUOT:
            return "磁盘配额已用完";
        case EISDIR:
            return "这是一个文件夹，不是文件";
        case ENOENT:
            return "所在的文件夹不存在";
        case EIO:
            return "磁盘读写出错";
        default:
            // Empty means "no wording of our own" and tells FailureReason to use the system's
            // text.
            return {};
    }
}

}  // namespace

std::string FailureReason(const IoStatus& status) {
    // Checked before the code, because a vanished section is no system error and may come without
    // a number.
    if (status.sectionGone) return "这条提醒已不在文件中（可能已在别处被删除）";
    int code = status.code;
    if (code == 0) {
        // A status from a reader that kept only the system's text: same process, same
        // texts, so the text tells the number.
        for (int candidate : {EACCES, EPERM, EROFS, ENOSPC, EDQUOT, EISDIR, ENOENT, EIO, EFBIG}) {
            // strerror's text depends on the locale, so this matches only if the locale has not
            // changed since the text was made. Without a match the code stays 0 and the stored
            // text is used.
            if (status.error == std::strerror(candidate)) code = candidate;
        }
    }
    if (std::string reason = ReasonOfErrno(code); !reason.empty()) return reason;
    return status.error.empty() ? std::string("未知错误") : status.error;
}

std::string DataFileFailureText(const std::filesystem::path& dataFile, const IoStatus& status,
                                DataFileAction action) {
    const std::string path = dataFile.string();
    const std::string reason = FailureReason(status);
    switch (action) {
        case DataFileAction::UserChange:
            // The file itself is fine in this case, so the message says the reminder is gone
            // instead of claiming that saving failed.
            if (status.sectionGone)
                return "数据文件 " + path +
                       " 中已没有这条提醒（可能已在别处被删除），没有写入任何内容。";
            return "无法保存数据文件 " + path + "：" + reason + "。本次修改没有保存。";
        case DataFileAction::AlertDecision:
            if (status.sectionGone)
                return "数据文件 " + path +
                       " 中已没有这条提醒（可能已在别处被删除），本次选择只在程序运行期间有效，没有"
                       "写入文件。";
            return "无法保存数据文件 " + path + "：" + reason +
                   "。本次选择只在程序运行期间有效，没有保存到文件。";
        case DataFileAction::StartupPrune:
            return "启动时无法从数据文件 " + path + " 中删除已过期的提醒：" + reason +
                   "。这些提醒没有显示，下次启动时再删除。";
        case DataFileAction::StartupRead:
            return "无法读取数据文件 " + path + "：" + reason +
                   "。提醒列表和设置暂时为空，在问题解决之前所做的修改无法保存。";
    }
    // The four actions all return above; this serves only a value outside the enumeration.
    return reason;
}

}  // namespace quillot
