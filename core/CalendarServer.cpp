/*
 * Maps a RemoteError's kind to one fixed Chinese sentence for the user; the English detail is
 * never included, and the HTTP status appears only for the two kinds that cover many codes.
 */
#include "core/CalendarServer.h"

namespace quillot {

std::string DescribeRemoteError(const RemoteError& error) {
    using Kind = RemoteError::Kind;
    // Empty when no status came, so the sentence then stands without brackets; a Server error with
    // 503 ends in "（HTTP 503）".
    const std::string status =
        error.status > 0 ? "（HTTP " + std::to_string(error.status) + "）" : "";
    switch (error.kind) {
        case Kind::None:
            return "";
        case Kind::Network:
            return "无法连接服务器，请检查服务器地址";
        case Kind::Timeout:
            return "服务器没有及时回应";
        case Kind::Certificate:
            return "服务器的证书不受信任";
        case Kind::CertificateChanged:
            return "服务器的证书已改变，与上次接受的不同";
        case Kind::InsecurePassword:
            return "密码不能经未加密的 HTTP 发送，请使用 https:// 地址";
        case Kind::Auth:
            return "用户名或密码不正确";
        case Kind::NotFound:
            return "服务器上找不到这个日历";
        case Kind::Conflict:
            return "日历中的事件已被其他程序改动，请再同步一次";
        case Kind::Server:
            return "服务器出错" + status;
        case Kind::Refused:
            return "服务器拒绝了请求" + status;
        case Kind::TooLarge:
            return "服务器的回应过大";
        case Kind::Malformed:
            return "服务器的回应无法识别";
        case Kind::Stopped:
            return "同步已停止";
    }
    // Reached only by a value outside the enumerators, as each of them returns above.
    return "同步出错";
}

}  // namespace quillot
