// Stands in for libFuzzer's main: gives a target every file of its corpus, whole and cut short.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    constexpr std::size_t kMostCuts = 32;
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(argc == 2 ? argv[1] : "")) {
        std::cout << entry.path().filename() << std::endl;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> input(std::istreambuf_iterator<char>(file), {});
        LLVMFuzzerTestOneInput(input.data(), input.size());
        for (std::size_t size = 0; size < input.size(); size += input.size() / kMostCuts + 1) {
            // A copy of exactly that size, so that the address sanitizer sees a read past it.
            const std::vector<std::uint8_t> start(input.data(), input.data() + size);
            LLVMFuzzerTestOneInput(start.data(), start.size());
        }
        ++replayed;
    }
    return replayed > 0 ? 0 : 1;
}
