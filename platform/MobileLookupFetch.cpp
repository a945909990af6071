/*
 * Fetches a web page and reads a mobile number's fields from it by element id. The exported entry
 * starts an HttpFetch, whose callback asks ProblemOf about the transfer and, if that finds nothing
 * wrong, has ReadLookupPage decode and parse the body. Both report failure as non-empty text, so
 * an empty problem means the fields can be used.
 */
#include "platform/MobileLookupFetch.h"

#include <QThread>
#include <array>
#include <optional>
#include <tuple>
#include <utility>

#include "platform/HtmlText.h"

namespace quillot {

namespace {

// One line of the answer fields: line breaks of the rendered text read as spaces.
QString OneLine(QString text) {
    return text.replace(u'\n', u' ').replace(u'\t', u' ');
}

// Why the fetch failed, in the user's language, with curl's or our own words after it
// where they say more.
QString ProblemOf(const HttpResult& result, const MobileLookupLimits& limits) {
    using Failure = HttpResult::Failure;
    switch (result.failure) {
        case Failure::None:
            break;
        case Failure::CannotConnect:
            return QStringLiteral("无法连接（%1）").arg(result.detail);
        case Failure::PrivateAddress:
            return QStringLiteral("拒绝转向本机或内网地址");
        case Failure::TimedOut:
            // Counting in double keeps fractions: 15000 ms shows as 15, and 1500 ms as 1.5.
            return QStringLiteral("超过 %1 秒未完成")
                .arg(std::chrono::duration<double>(limits.timeLimit).count());
        case Failure::HeaderTooLong:
            return QStringLiteral("响应头过长");
        case Failure::Malformed:
            return QStringLiteral("应答格式错误（%1）").arg(result.detail);
        case Failure::BodyTooLarge:
            return QStringLiteral("页面超过 %1 KB").arg(limits.maxPageBytes / 1024);
        case Failure::Incomplete:
            return QStringLiteral("应答不完整（%1）").arg(result.detail);
        case Failure::BadRedirect:
            return QStringLiteral("转向的地址无效");
        case Failure::TooManyRedirects:
            return QStringLiteral("转向超过 %1 次").arg(limits.maxRedirects);
        case Failure::Other:
            return QStringLiteral("无法取得页面（%1）").arg(result.detail);
    }
    // A completed transfer may still carry an error page, so the status is checked apart from
    // `failure`: 404 gives "HTTP 404".
    if (result.status < 200 || result.status > 299)
        return QStringLiteral("HTTP %1").arg(result.status);
    return {};
}

// The answer fields of the service's page, or why there are none.
std::pair<QString, MobileLookupFields> ReadLookupPage(const QByteArray& page,
                                                      const QByteArray& contentType) {
    const HtmlDocument document(DecodeMobileLookupPage(page, contentType));
    if (!document.isParsed()) return {QStringLiteral("页面结构超出读取限度"), {}};
    // A page without this element is a failure. One where it is present but blank passes, and
    // MobileLookupService takes that as the number being refused.
    const std::optional<QString> mobile = document.innerTextById("txtMobile");
    if (!mobile) return {QStringLiteral("页面中没有查询结果"), {}};
    MobileLookupFields fields;
    fields.mobile = OneLine(*mobile);
    const std::array<std::pair<const char*, QString*>, 5> rows = {{
        {"txtProvince", &fields.province},
        {"txtCity", &fields.city},
        {"txtAreaCode", &fields.areaCode},
        {"txtPostCode", &fields.postCode},
        {"txtCard", &fields.cardType},
    }};
    // Unlike the number, these may be absent: a missing element leaves its field empty and the
    // answer stands.
    for (const auto& [id, value] : rows) {
        *value = OneLine(document.innerTextById(id).value_or(QString()));
    }
    return {{}, fields};
}

}  // namespace

QString DecodeMobileLookupPage(QByteArrayView bytes, QByteArrayView contentTypeHeader) {
    return DecodeHtmlPage(bytes, contentTypeHeader, "GB18030");
}

}  // namespace quillot

// The entry the program finds when it loads this library for an online lookup.
QObject* quillot_start_mobile_lookup_fetch(const QUrl& url,
                                           const quillot::MobileLookupLimits& limits,
                                           const quillot::MobileLookupFetchDone& done) {
    using namespace quillot;
    HttpLimits httpLimits;
    httpLimits.timeLimit = limits.timeLimit;
    httpLimits.maxBodyBytes = static_cast<std::uint64_t>(limits.maxPageBytes);
    httpLimits.maxRedirects = limits.maxRedirects;
    httpLimits.receiveBufferBytes = static_cast<long>(limits.readBufferBytes);
    // The callback runs from the event loop after this function has returned, so it holds copies
    // of `limits` and `done` rather than the caller's references.
    auto* fetch =
        new HttpFetch(url, "text/html", httpLimits, [limits, done](const HttpResult& result) {
            QString problem = ProblemOf(result, limits);
            MobileLookupFields fields;
            if (problem.isEmpty())
                std::tie(problem, fields) = ReadLookupPage(result.body, result.contentType);
            done(problem, fields);
            // Ending the thread destroys the fetch with it.
            QThread::currentThread()->quit();
        });
    fetch->start();
    // Returned without a parent, so it lives until the caller deletes it or gives it one, as
    // MobileLookupService does with its relay.
    return fetch;
}
