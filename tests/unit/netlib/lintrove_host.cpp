// A host of Lintrove that tests/kit/lintrove.py drives through its standard streams. It knows nothing of
// the library's header, and so calls it as a program built long ago would: exports by name, operations
// by slot number.
//
// A request is one line: the name or slot, then arguments. "self" is the object, "n12" a number, "t4142"
// bytes to read, "b0000" a buffer to write to. The reply is "=", the result and each buffer's content.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <list>
#include <string>

#include "common/path.h"
#include "common/text.h"
#include "platform/library.h"
#include "platform/process.h"

namespace vantrel {
namespace {

// On both systems every integer and pointer takes one word, and spare arguments do no harm.
using Word = std::uintptr_t;
using Function = Word(Word, Word, Word, Word, Word, Word, Word, Word);

constexpr std::size_t kGuardSize = 2048;
constexpr std::byte kGuardByte{0xFD};

[[noreturn]] void Fail(std::string_view reason) {
    std::cerr << "lintrove_host: " << reason << std::endl;
    platform::ExitAtOnce(EXIT_FAILURE);
}

class GuardedBuffer {
public:
    explicit GuardedBuffer(ByteSpan content) : bytes_(content.size() + 2 * kGuardSize, kGuardByte) {
        std::ranges::copy(content, Content().begin());
    }

    MutableByteSpan Content() {
        return std::span(bytes_).subspan(kGuardSize, bytes_.size() - 2 * kGuardSize);
    }

    bool GuardsAreWhole() const {
        const auto isGuard = [](std::byte byte) { return byte == kGuardByte; };
        return std::ranges::all_of(std::span(bytes_).first(kGuardSize), isGuard) &&
               std::ranges::all_of(std::span(bytes_).last(kGuardSize), isGuard);
    }

private:
    Bytes bytes_;
};

class Host {
public:
    Host() : library_(platform::Library::Load(JoinPath(FolderOf(platform::ExecutablePath()), "Lintrove"))) {
        const Word result = Find("_InitLintrove")(reinterpret_cast<Word>(&object_), 0, 0, 0, 0, 0, 0, 0);
        if (result == 0 || result != object_) {
            Fail("_InitLintrove failed");
        }
    }
    ~Host() { Serve("_ClearLintrove self"); }

    std::string Serve(std::string_view request) {
        const std::vector<std::string_view> fields = Split(Trim(request), ' ');
        std::array<Word, 8> a{};
        for (std::size_t i = 1; i < fields.size(); ++i) {
            a.at(i - 1) = MakeArgument(fields[i]);
        }
        const std::string name(fields.front());
        const Word result = Find(name)(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
        if (name == "_ClearLintrove") {
            object_ = 0;
        }
        if (name == "_Net_GetErrorMsg") {
            buffers_.emplace_back(AsBytes(reinterpret_cast<const char*>(result)));
        }

        std::string reply = "= " + std::to_string(static_cast<std::int32_t>(result));
        for (GuardedBuffer& buffer : buffers_) {
            if (!buffer.GuardsAreWhole()) {
                Fail("the library wrote outside a buffer");
            }
            reply += " b" + ToHex(buffer.Content());
        }
        buffers_.clear();
        texts_.clear();
        return reply;
    }

private:
    Function* Find(const std::string& name) const {
        if (const auto slot = ParseNumber<std::size_t>(name)) {
            return (*reinterpret_cast<Function***>(object_))[*slot];
        }
        Function* function = nullptr;
        if (!library_ || !library_.Find(name.c_str(), function)) {
            Fail("no export " + name);
        }
        return function;
    }

    Word MakeArgument(std::string_view field) {
        const std::string_view value = field.substr(1);
        switch (field.front()) {
            case 'n':
                return static_cast<Word>(LeadingNumber(value));
            case 't':
                return reinterpret_cast<Word>(texts_.emplace_back(FromHex(value).value()).data());
            case 'b':
                return reinterpret_cast<Word>(buffers_.emplace_back(FromHex(value).value()).Content().data());
            default:
                return object_;
        }
    }

    platform::Library library_;
    Word object_ = 0;
    std::list<Bytes> texts_;
    std::list<GuardedBuffer> buffers_;
};

}  // namespace
}  // namespace vantrel

int main() {
    vantrel::Host host;
    for (std::string request; std::getline(std::cin, request);) {
        std::cout << host.Serve(request) << std::endl;
    }
    return 0;
}
