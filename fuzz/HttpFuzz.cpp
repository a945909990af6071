// Arbitrary bytes as a server's answer, handed to HttpResponseReader the way curl hands
// them over: header lines one at a time, then the body in pieces. It must not crash,
// must keep the page within its bound, and must read the body the same whether it
// comes in one piece or in many (curl's pieces are as large as its buffer or as small
// as one byte). Answers reach a few MB, past the page bound, from small inputs.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/HttpResponse.h"

namespace {

using quillot::HttpHeaderLimits;
using quillot::HttpRefusal;
using quillot::HttpResponseReader;

#define Check(condition)                                                                     \
    do {                                                                                     \
        if (!(condition)) {                                                                  \
            std::fprintf(stderr, "HttpFuzz: expected %s (line %d)\n", #condition, __LINE__); \
            std::abort();                                                                    \
        }                                                                                    \
    } while (false)

constexpr std::size_t kMaxAnswer = 4 * 1024 * 1024;

struct Outcome {
    HttpRefusal refusal = HttpRefusal::None;
    int status = 0;
    std::string page;
    bool operator==(const Outcome&) const = default;
};

// The header lines up to the body, as curl passes them: each with its '\n' (interim
// answers included). What follows the blank line that ends the final answer's headers
// is the body, in pieces of the given sizes in turn, or whole.
Outcome Read(std::string_view answer, const HttpHeaderLimits& limits, std::uint64_t maxBody,
             const std::vector<std::size_t>& pieces) {
    HttpResponseReader reader(limits, maxBody);
    Outcome outcome;
    const auto refused = [&](HttpRefusal refusal) {
        outcome.refusal = refusal;
        return refusal != HttpRefusal::None;
    };
    while (!answer.empty() && !reader.headersComplete()) {
        const std::size_t newline = answer.find('\n');
        if (newline == std::string_view::npos) return outcome;  // curl waits for the rest
        if (refused(reader.takeHeaderLine(answer.substr(0, newline + 1)))) return outcome;
        answer.remove_prefix(newline + 1);
    }
    std::size_t next = 0;
    while (!answer.empty()) {
        const std::size_t size = pieces.empty()
                                     ? answer.size()
                                     : std::min(answer.size(), pieces[next++ % pieces.size()]);
        if (refused(reader.takeBody(answer.substr(0, size)))) return outcome;
        answer.remove_prefix(size);
    }
    outcome.status = reader.status();
    if (refused(reader.finish())) return outcome;
    outcome.page = reader.takePage();
    Check(outcome.page.size() <= maxBody);
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    // Small bounds now and then, so that every bound is reached, not only the page's.
    HttpHeaderLimits limits;
    std::uint64_t maxBody = 2 * 1024 * 1024;
    if (provider.ConsumeBool()) {
        limits.lineBytes = provider.ConsumeIntegralInRange<std::size_t>(1, 256);
        limits.totalBytes = provider.ConsumeIntegralInRange<std::size_t>(1, 4096);
        limits.lines = provider.ConsumeIntegralInRange<int>(1, 64);
        maxBody = provider.ConsumeIntegralInRange<std::uint64_t>(0, 4096);
    }
    std::vector<std::size_t> pieces(provider.ConsumeIntegralInRange<std::size_t>(1, 8));
    for (std::size_t& piece : pieces)
        piece = provider.ConsumeIntegralInRange<std::size_t>(1, 70000);
    // A part of the answer said many times over: small inputs, which mutate fast, make
    // answers of megabytes (an endless chunked body, thousands of header lines).
    const auto partBegin = provider.ConsumeIntegral<std::uint16_t>();
    const auto partEnd = provider.ConsumeIntegral<std::uint16_t>();
    // Mostly a few times, so that most runs stay quick.
    const std::size_t repeat = std::size_t(1) << provider.ConsumeIntegralInRange(0, 17);
    const std::string input = provider.ConsumeRemainingBytesAsString();
    const std::size_t begin = input.size() * partBegin / 65536;
    const std::size_t end = begin + (input.size() - begin) * partEnd / 65536;
    std::string answer = input.substr(0, begin);
    const std::string part = input.substr(begin, end - begin);
    for (std::size_t i = 0; i < repeat && answer.size() + part.size() <= kMaxAnswer; ++i) {
        answer += part;
    }
    answer += input.substr(end);

    const Outcome whole = Read(answer, limits, maxBody, {});
    const Outcome inPieces = Read(answer, limits, maxBody, pieces);
    Check(whole == inPieces);
    return 0;
}
