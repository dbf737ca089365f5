// Walks bencoded bytes without building a tree. An object belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel {

inline std::string BencodeString(std::string_view text) {
    return std::to_string(text.size()).append(":").append(text);
}

// Like WireReader it fails for good at the first fault, and gives zeros and empty texts from then on.
class BencodeReader {
public:
    enum class Type { Integer, String, List, Dictionary };
    static constexpr int kMaxDepth = 32;

    explicit BencodeReader(std::string_view input) : input_(input) {}

    bool Ok() const { return ok_; }
    void Fail() { ok_ = false; }
    std::size_t Position() const { return position_; }

    // What the next value claims to be.
    Type Peek() const;
    std::int64_t Integer();
    // Something always follows a string, so one that reaches the end of the input is a fault.
    std::string_view String();
    void Skip();

    // `visit` takes one value off the reader each time; in a dictionary it is given that value's key.
    template <typename Visit>
    void ForEachElement(Visit visit) {
        for (Enter('l'); HasMore();) {
            visit();
        }
    }
    template <typename Visit>
    void ForEachKey(Visit visit) {
        for (Enter('d'); HasMore();) {
            visit(String());
        }
    }

private:
    bool Consume(char wanted);
    std::string_view TakeUntil(char end);
    std::string_view IntegerText();
    void Enter(char opening);
    // Leaves the list or dictionary at its end. Only the outermost may lack its closing "e".
    bool HasMore();

    std::string_view input_;
    std::size_t position_ = 0;
    int depth_ = 0;
    bool ok_ = true;
};

}  // namespace vantrel
