#pragma once

// Our reading of what a server sends, as curl hands it over: the header lines of each
// answer one by one, then the final answer's body with its chunked framing left in.
// curl frames the transfer and keeps its own bounds; this says no to what curl (7.88)
// lets through although it is malformed (two different lengths, a length that does not
// fit, a folded header line, a transfer coding other than chunked, junk in a chunk
// size), keeps the header bounds of our own, and bounds the page. Plain C++, so the
// fuzz build takes it as it is.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillot {

struct HttpHeaderLimits {
    std::size_t lineBytes = 8 * 1024;
    // All header lines of one exchange, interim answers and trailers included.
    std::size_t totalBytes = 64 * 1024;
    int lines = 200;
};

enum class HttpRefusal {
    None,
    HeaderTooLong,
    MalformedStatusLine,
    MalformedHeader,     // no colon, a bad name, a folded line, a control byte
    MalformedLength,     // not one plain number, or two different ones
    UnsupportedFraming,  // a transfer coding other than chunked, or with a length
    MalformedChunk,      // a chunk size, a line end or a trailer out of place
    BodyTooLarge,
    Incomplete,  // the transfer ended inside the chunked body
};

// Why, in a few English words, for the log and the user's note.
const char* Describe(HttpRefusal refusal);

// The statuses whose Location is followed.
inline bool IsRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

class HttpResponseReader {
public:
    HttpResponseReader(HttpHeaderLimits limits, std::uint64_t maxBodyBytes);

    // One line as curl passes it, line end included: a status line, a header, or the
    // blank line that ends an answer's headers. A status line after a final answer
    // begins the next exchange (a redirect followed).
    HttpRefusal takeHeaderLine(std::string_view line);
    // Body bytes of the final answer as they arrive.
    HttpRefusal takeBody(std::string_view bytes);
    // The transfer has ended: a chunked body must have had its last chunk.
    HttpRefusal finish() const;

    int status() const { return status_; }
    // The current answer's headers have all arrived.
    bool headersComplete() const { return state_ == State::Body || state_ == State::Done; }
    const std::string& location() const { return location_; }
    const std::string& contentType() const { return contentType_; }
    std::string takePage() { return std::move(body_); }

private:
    enum class State { StatusLine, Headers, Body, Done };
    enum class Chunk { Size, Data, DataEnd, Trailers };

    HttpRefusal countHeaderBytes(std::size_t bytes);
    HttpRefusal takeStatusLine(std::string_view line);
    HttpRefusal takeField(std::string_view line);
    HttpRefusal endOfHeaders();
    HttpRefusal takeChunked(std::string_view bytes);
    HttpRefusal takeChunkLine(std::string_view line);
    HttpRefusal append(std::string_view bytes);

    HttpHeaderLimits limits_;
    std::uint64_t maxBodyBytes_;
    State state_ = State::StatusLine;
    std::size_t headerBytes_ = 0;
    int headerLines_ = 0;

    int status_ = 0;
    bool http10_ = false;
    std::string location_;
    std::string contentType_;
    bool hasLength_ = false;
    std::uint64_t length_ = 0;
    bool hasTransferEncoding_ = false;
    bool chunked_ = false;

    Chunk chunk_ = Chunk::Size;
    std::string chunkLine_;
    std::uint64_t chunkLeft_ = 0;
    std::string body_;
};

}  // namespace quillot
