// The load generator. It prints the bytes of content a second that all its connections received.

#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "bench/bare_stream.h"
#include "bench/leecher.h"

namespace vantrel::bench {
namespace {

using Clock = std::chrono::steady_clock;
using Arguments = std::vector<std::string>;
using ReceiverMaker = std::function<std::unique_ptr<Receiver>(std::uint8_t number)>;

constexpr const char* kUsage =
    "usage: bench_load MILLISECONDS CONNECTIONS bare FILE\n"
    "       bench_load MILLISECONDS CONNECTIONS own|bittorrent PORT HASH SIZE PIECE_LENGTH";

ReceiverMaker ChooseReceiver(const Arguments& arguments, std::uint8_t count) {
    if (arguments.size() == 2 && arguments[0] == "bare") {
        return [path = arguments[1]](std::uint8_t) { return std::make_unique<BareStream>(path); };
    }
    Require(arguments.size() == 5 && (arguments[0] == "own" || arguments[0] == "bittorrent"), kUsage);
    const Seeder seeder{
        .port = static_cast<std::uint16_t>(std::stoul(arguments[1])),
        .ownProtocol = arguments[0] == "own",
        .hash = HexToHash(arguments[2]).value(),
        .layout = {std::stoull(arguments[3]), static_cast<std::uint32_t>(std::stoul(arguments[4]))}};
    return [=](std::uint8_t number) { return std::make_unique<Leecher>(seeder, number, count); };
}

// Only what arrives after `from` counts, so that windows and caches have settled.
std::uint64_t CountContent(Receiver& receiver, Clock::time_point from, Clock::time_point until) {
    std::uint64_t total = 0;
    while (true) {
        const std::size_t content = receiver.Receive();
        const Clock::time_point now = Clock::now();
        if (now >= until) {
            return total;
        }
        total += now >= from ? content : 0;
    }
}

double MeasureRate(const ReceiverMaker& make, std::uint8_t count, std::chrono::milliseconds duration) {
    std::vector<std::unique_ptr<Receiver>> receivers;
    for (std::uint8_t number = 0; number < count; ++number) {
        receivers.push_back(make(number));
    }
    // A seeder may take its time to unchoke.
    for (const auto& receiver : receivers) {
        while (receiver->Receive() == 0) {
        }
    }
    const Clock::time_point from = Clock::now() + duration / 4;
    std::vector<std::future<std::uint64_t>> totals;
    totals.reserve(receivers.size());
    for (const auto& receiver : receivers) {
        totals.push_back(
            std::async(std::launch::async, CountContent, std::ref(*receiver), from, from + duration));
    }
    std::uint64_t sum = 0;
    for (auto& total : totals) {
        sum += total.get();
    }
    return static_cast<double>(sum) / std::chrono::duration<double>(duration).count();
}

double Run(const Arguments& arguments) {
    Require(arguments.size() > 2, kUsage);
    const std::chrono::milliseconds duration(std::stoul(arguments[0]));
    const auto count = static_cast<std::uint8_t>(std::stoul(arguments[1]));
    return MeasureRate(ChooseReceiver({arguments.begin() + 2, arguments.end()}, count), count, duration);
}

}  // namespace
}  // namespace vantrel::bench

int main(int argc, char** argv) {
    try {
        std::printf("%.0f\n", vantrel::bench::Run({argv + 1, argv + argc}));
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
