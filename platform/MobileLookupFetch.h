#pragma once

// The online lookup's fetch: one request and its redirects through HttpFetch (libcurl),
// the page parsed as HTML. It lives in the lookup module with the offline data (see
// LookupModule.h), so that libcurl and the HTML parser are loaded at the first lookup,
// not at every start.

#include <QByteArrayView>
#include <QString>
#include <QUrl>
#include <QtGlobal>
#include <chrono>
#include <functional>

#include "platform/HttpFetch.h"
#include "platform/OfflineMobileLookup.h"

class QObject;

namespace quillot {

struct MobileLookupLimits {
    // From the request to the parsed page, redirects included.
    std::chrono::milliseconds timeLimit{15000};
    qint64 maxPageBytes = 2 * 1024 * 1024;
    int maxRedirects = 5;
    // What is read from the connection at a time (curl's receive buffer).
    qint64 readBufferBytes = 64 * 1024;
};

// The service's page as text: by its declared charset, and when it declares none
// and is not valid UTF-8, as GB18030, which the service's pages commonly use.
QString DecodeMobileLookupPage(QByteArrayView bytes, QByteArrayView contentTypeHeader);

// The fetch's one result: an empty `problem` with the page's fields, or why it failed.
using MobileLookupFetchDone =
    std::function<void(const QString& problem, const MobileLookupFields& fields)>;
using StartMobileLookupFetchFunction = QObject* (*)(const QUrl&, const MobileLookupLimits&,
                                                    const MobileLookupFetchDone&);

}  // namespace quillot

// Starts fetching `url` on the calling thread, which must run an event loop: `done` is
// called once, on that thread, and then the thread is asked to quit. Ending the thread
// (deleting the returned object) at any time closes the connection. The caller owns
// the object; it is a plain QObject to it, so that no type of the module's own crosses
// into the program.
extern "C" Q_DECL_EXPORT QObject* quillot_start_mobile_lookup_fetch(
    const QUrl& url, const quillot::MobileLookupLimits& limits,
    const quillot::MobileLookupFetchDone& done);
