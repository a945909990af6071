/*
 * Checks an HTTP/1.x answer as it arrives, line by line for the headers and in pieces of any size
 * for the body, and keeps the status, a few fields and the body within set bounds. The state moves
 * from status line to headers to body to done, and a chunked body has an inner cycle of size line,
 * data and line end that closes with trailers. Each call returns None or the reason to stop, after
 * which the caller must feed nothing more. finish() has the last word once the input has ended.
 */
#include "platform/HttpResponse.h"

#include <algorithm>
#include <limits>

namespace quillot {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Gives -1 for anything but a hex digit, which is how the chunk size loop finds the end of the
// number.
int HexValue(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A token character of a field name (RFC 9110, 5.6.2).
bool IsTokenChar(char c) {
    if (IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    // The blank is not among these, so "Name : value" is refused further on.
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Control bytes other than the tab have no place in a line of the answer; a CR is
// allowed only as the line end, which is taken off first.
bool HasControlByte(std::string_view line) {
    return std::any_of(line.begin(), line.end(), [](char c) {
        // Made unsigned because a plain char may be negative from 0x80 up, which would count bytes
        // of non-ASCII text as control bytes.
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7f;
    });
}

// Folds ASCII letters alone and ignores the locale, so field names compare the same on every
// machine.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

std::string_view TrimBlanks(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// The line without its end (LF, or CRLF); false when it has none or a stray byte.
bool StripLineEnd(std::string_view& line) {
    // Shortens the caller's view even when it then returns false. Of "a\r\r\n" the last CR goes
    // with the LF and the other is found as a control byte.
    if (line.empty() || line.back() != '\n') return false;
    line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return !HasControlByte(line);
}

// name ":" OWS value OWS, the name a token right up to the colon. Folded lines
// (starting with a blank) fail here, being no longer allowed (RFC 9112, 5.2).
bool SplitField(std::string_view line, std::string_view& name, std::string_view& value) {
    // The first colon divides, so a value may have colons of its own. An empty name is refused, an
    // empty value is not.
    const std::size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos) return false;
    name = line.substr(0, colon);
    if (!std::all_of(name.begin(), name.end(), IsTokenChar)) return false;
    value = TrimBlanks(line.substr(colon + 1));
    return true;
}

}  // namespace

// Fixed texts that the fetch puts into the detail of its result; the caller must not free them.
const char* Describe(HttpRefusal refusal) {
    switch (refusal) {
        case HttpRefusal::None:
            return "";
        case HttpRefusal::HeaderTooLong:
            return "headers beyond their bounds";
        case HttpRefusal::MalformedStatusLine:
            return "malformed status line";
        case HttpRefusal::MalformedHeader:
            return "malformed header line";
        case HttpRefusal::MalformedLength:
            return "malformed or conflicting Content-Length";
        case HttpRefusal::UnsupportedFraming:
            return "unsupported Transfer-Encoding";
        case HttpRefusal::MalformedChunk:
            return "malformed chunked body";
        case HttpRefusal::BodyTooLarge:
            return "body beyond its bound";
        case HttpRefusal::Incomplete:
            return "chunked body cut short";
    }
    return "";
}

HttpResponseReader::HttpResponseReader(HttpHeaderLimits limits, std::uint64_t maxBodyBytes)
    : limits_(limits), maxBodyBytes_(maxBodyBytes) {}

// Counts a line with its line end, the status line and the empty line included. Reaching a bound
// is allowed, passing it is not. Chunked trailers are counted here as well, on top of the headers
// before them.
HttpRefusal HttpResponseReader::countHeaderBytes(std::size_t bytes) {
    headerBytes_ += bytes;
    ++headerLines_;
    if (bytes > limits_.lineBytes || headerBytes_ > limits_.totalBytes ||
        headerLines_ > limits_.lines) {
        return HttpRefusal::HeaderTooLong;
    }
    return HttpRefusal::None;
}

HttpRefusal HttpResponseReader::takeHeaderLine(std::string_view line) {
    // The state alone shows that a new answer begins, as one that is past its headers has no more
    // header lines. Status, fields and body of the earlier answer are dropped together.
    if (state_ == State::Body || state_ == State::Done) {
        // The next exchange, after a redirect: its own bounds, its own headers.
        *this = HttpResponseReader(limits_, maxBodyBytes_);
    }
    // Counted before the line end is taken off and before anything is stored, so an oversized line
    // costs no further work.
    if (const HttpRefusal refusal = countHeaderBytes(line.size()); refusal != HttpRefusal::None) {
        return refusal;
    }
    const bool wellEnded = StripLineEnd(line);
    if (state_ == State::StatusLine) {
        return wellEnded ? takeStatusLine(line) : HttpRefusal::MalformedStatusLine;
    }
    if (!wellEnded) return HttpRefusal::MalformedHeader;
    // The empty line is what ends the headers.
    return line.empty() ? endOfHeaders() : takeField(line);
}

// HTTP/1.x, a space, three digits, and a reason (which may be left out) after a space.
HttpRefusal HttpResponseReader::takeStatusLine(std::string_view line) {
    constexpr std::string_view kPrefix = "HTTP/1.";
    // The length test stands first, since the ones after it read up to position 11. In "HTTP/1.1
    // 200 OK" position 7 is the minor version, 8 the blank and 9 to 11 the status; 12, when there,
    // must be a blank.
    if (line.size() < 12 || line.substr(0, kPrefix.size()) != kPrefix ||
        (line[7] != '0' && line[7] != '1') || line[8] != ' ' || !IsDigit(line[9]) ||
        !IsDigit(line[10]) || !IsDigit(line[11]) || (line.size() > 12 && line[12] != ' ')) {
        return HttpRefusal::MalformedStatusLine;
    }
    status_ = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
    // Three digits can still be out of range, as in 099 or 600.
    if (status_ < 100 || status_ > 599) return HttpRefusal::MalformedStatusLine;
    http10_ = line[7] == '0';
    state_ = State::Headers;
    return HttpRefusal::None;
}

// Any field must be well formed, but only four are looked at; the rest are dropped. What is kept
// is copied, as the view ends with the call.
HttpRefusal HttpResponseReader::takeField(std::string_view line) {
    std::string_view name;
    std::string_view value;
    if (!SplitField(line, name, value)) return HttpRefusal::MalformedHeader;
    if (EqualsIgnoringCase(name, "Content-Length")) {
        // Digits only: no sign, no list, nothing that does not fit.
        if (value.empty() || !std::all_of(value.begin(), value.end(), IsDigit)) {
            return HttpRefusal::MalformedLength;
        }
        std::uint64_t length = 0;
        for (const char digit : value) {
            // Tested before multiplying, so the sum never wraps: the largest value let through is
            // 1844674407370955160, and with a final 9 it gives 18446744073709551609, still below
            // the 64-bit maximum.
            if (length > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) {
                return HttpRefusal::MalformedLength;
            }
            length = length * 10 + std::uint64_t(digit - '0');
        }
        // The same length given twice is accepted, compared as a number, so "5" and "05" agree.
        if (hasLength_ && length != length_) return HttpRefusal::MalformedLength;
        hasLength_ = true;
        length_ = length;
    } else if (EqualsIgnoringCase(name, "Transfer-Encoding")) {
        // We ask for no other coding, and one "chunked" is all a body may carry.
        if (hasTransferEncoding_ || !EqualsIgnoringCase(value, "chunked")) {
            return HttpRefusal::UnsupportedFraming;
        }
        hasTransferEncoding_ = true;
    } else if (EqualsIgnoringCase(name, "Location")) {
        // curl follows the first; a second that differs leaves it unclear which.
        if (!location_.empty() && location_ != value) return HttpRefusal::MalformedHeader;
        location_ = value;
    } else if (EqualsIgnoringCase(name, "Content-Type")) {
        // When the field is repeated the last one counts.
        contentType_ = value;
    }
    return HttpRefusal::None;
}

// Decides how the body will be read, which has to wait until all fields are in, as either framing
// field may come first.
HttpRefusal HttpResponseReader::endOfHeaders() {
    if (status_ < 200) {
        // An interim answer; the real one follows within the same bounds.
        const HttpResponseReader fresh(limits_, maxBodyBytes_);
        // Saved across the reset, so a server that sends interim answers without end still runs
        // into the header bounds.
        const std::size_t bytes = headerBytes_;
        const int lines = headerLines_;
        *this = fresh;
        headerBytes_ = bytes;
        headerLines_ = lines;
        return HttpRefusal::None;
    }
    // Both framings at once, or chunked in HTTP/1.0, is how a response is smuggled
    // past one reader to another (RFC 9112, 6.1 and 6.3).
    if (hasTransferEncoding_ && (hasLength_ || http10_)) return HttpRefusal::UnsupportedFraming;
    // A declared length beyond the bound ends the matter before any of the body is received.
    if (hasLength_ && length_ > maxBodyBytes_) return HttpRefusal::BodyTooLarge;
    chunked_ = hasTransferEncoding_;
    // These two statuses carry no body, so the answer is complete here and takeBody() refuses any
    // byte that follows.
    state_ = status_ == 204 || status_ == 304 ? State::Done : State::Body;
    return HttpRefusal::None;
}

HttpRefusal HttpResponseReader::takeBody(std::string_view bytes) {
    if (state_ == State::Done)
        return bytes.empty() ? HttpRefusal::None : HttpRefusal::MalformedChunk;
    // Body bytes before the headers have ended.
    if (state_ != State::Body) return HttpRefusal::MalformedHeader;
    // Without chunks the bytes are the page itself. Their number is not compared with length_
    // here; a connection that closes early is reported by curl.
    return chunked_ ? takeChunked(bytes) : append(bytes);
}

HttpRefusal HttpResponseReader::append(std::string_view bytes) {
    // body_ never grows beyond maxBodyBytes_, so the subtraction cannot go below zero, while
    // adding the sizes could overflow. With a bound of 100 and 90 bytes held, 10 more fit and 11
    // are refused whole.
    if (bytes.size() > maxBodyBytes_ - body_.size()) return HttpRefusal::BodyTooLarge;
    body_.append(bytes);
    return HttpRefusal::None;
}

// Pieces may be cut anywhere, so all progress is kept in fields. Given "5\\r\\nhel" and then
// "lo\\r\\n0\\r\\n\\r\\n", the first call stores "hel" and leaves chunkLeft_ at 2; the second adds
// "lo", takes the line end, then the zero size, and the empty line sets Done.
HttpRefusal HttpResponseReader::takeChunked(std::string_view bytes) {
    while (!bytes.empty()) {
        // Bytes after the end of the last chunk and its trailers, perhaps within the same piece.
        if (state_ == State::Done) return HttpRefusal::MalformedChunk;
        if (chunk_ == Chunk::Data) {
            // At least 1, since a chunk of size 0 never enters the Data state, so each round makes
            // progress.
            const std::size_t take = std::size_t(std::min<std::uint64_t>(chunkLeft_, bytes.size()));
            if (const HttpRefusal refusal = append(bytes.substr(0, take));
                refusal != HttpRefusal::None) {
                return refusal;
            }
            bytes.remove_prefix(take);
            chunkLeft_ -= take;
            if (chunkLeft_ == 0) chunk_ = Chunk::DataEnd;
            continue;
        }
        // Everything else comes in lines.
        const std::size_t newline = bytes.find('\n');
        const std::size_t take = newline == std::string_view::npos ? bytes.size() : newline + 1;
        // Tested before the append, so a line that never ends cannot fill the memory.
        if (chunkLine_.size() + take > limits_.lineBytes) {
            return chunk_ == Chunk::Trailers ? HttpRefusal::HeaderTooLong
                                             : HttpRefusal::MalformedChunk;
        }
        chunkLine_.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        // The line is unfinished; its beginning waits in chunkLine_ for the next piece.
        if (newline == std::string_view::npos) break;
        const std::string line = std::move(chunkLine_);
        // A moved-from string may hold anything, and the next line must start from nothing.
        chunkLine_.clear();
        if (const HttpRefusal refusal = takeChunkLine(line); refusal != HttpRefusal::None) {
            return refusal;
        }
    }
    return HttpRefusal::None;
}

HttpRefusal HttpResponseReader::takeChunkLine(std::string_view line) {
    if (chunk_ == Chunk::Trailers) {
        if (const HttpRefusal refusal = countHeaderBytes(line.size());
            refusal != HttpRefusal::None) {
            return refusal;
        }
    }
    // The count above needed the line end; from here on the view is without it.
    if (!StripLineEnd(line)) return HttpRefusal::MalformedChunk;
    switch (chunk_) {
        case Chunk::Size: {
            // 1*HEXDIG, then nothing or an extension after ";" (RFC 9112, 7.1.1).
            std::size_t digits = 0;
            std::uint64_t size = 0;
            while (digits < line.size() && HexValue(line[digits]) >= 0) {
                // Sixteen hex digits fill 64 bits exactly, so refusing a seventeenth, leading
                // zeros included, keeps the size from overflowing.
                if (digits == 16) return HttpRefusal::MalformedChunk;
                size = size * 16 + std::uint64_t(HexValue(line[digits]));
                ++digits;
            }
            // "1a;x=y" gives 1 * 16 + 10 = 26 with ";x=y" left over, which is ignored. "0x10"
            // stops after the 0 with "x10" left over and is refused, not taken for the last chunk.
            const std::string_view rest = TrimBlanks(line.substr(digits));
            if (digits == 0 || (!rest.empty() && rest.front() != ';')) {
                return HttpRefusal::MalformedChunk;
            }
            if (size == 0) {
                chunk_ = Chunk::Trailers;
            } else if (size > maxBodyBytes_ - body_.size()) {
                // Refused on the announced size, before any of the data is stored.
                return HttpRefusal::BodyTooLarge;
            } else {
                chunkLeft_ = size;
                chunk_ = Chunk::Data;
            }
            return HttpRefusal::None;
        }
        case Chunk::DataEnd:
            // Anything here means the chunk was longer than it said.
            if (!line.empty()) return HttpRefusal::MalformedChunk;
            chunk_ = Chunk::Size;
            return HttpRefusal::None;
        case Chunk::Trailers: {
            if (line.empty()) {
                // The empty line after the zero chunk is the only way a chunked body reaches Done,
                // which finish() relies on.
                state_ = State::Done;
                return HttpRefusal::None;
            }
            std::string_view name;
            std::string_view value;
            // Trailers are checked for form and then dropped; none can change a field taken from
            // the headers.
            return SplitField(line, name, value) ? HttpRefusal::None : HttpRefusal::MalformedChunk;
        }
        // takeChunked() handles data itself and sends no line here in this state.
        case Chunk::Data:
            break;
    }
    return HttpRefusal::MalformedChunk;
}

// Changes nothing, and is asked when curl reports success. A body without chunks passes once the
// headers are complete, as the end of the connection may be its proper end.
HttpRefusal HttpResponseReader::finish() const {
    if (!headersComplete()) return HttpRefusal::Incomplete;
    if (chunked_ && state_ != State::Done) return HttpRefusal::Incomplete;
    return HttpRefusal::None;
}

}  // namespace quillot
