/*
 * Turns a skin file into the elements that the windows draw with. Load reads and unpacks the file
 * and hands the archive to Serialize, which fills a new SkinManager and moves it over this one
 * once the whole archive has been read. A failure at any step thus leaves the present elements
 * alone. The archive holds the fixed elements in the order of their kinds, then a count and that
 * many extra elements, each as id, kind and payload.
 */
#include "skin/model/skin_manager.h"

#include <fstream>
#include <new>
#include <utility>

#include "skin/model/gzip_decoder.h"
#include "skin/model/skin_backend.h"
#include "skin/model/skin_reader.h"

namespace vantrel::skin {
namespace {

constexpr std::wstring_view kCannotOpen = L"打开皮肤文件失败";
constexpr std::wstring_view kOutOfMemory = L"读取皮肤过程中错误:分配内存失败";
constexpr std::wstring_view kCannotUnpack = L"解压数据失败";

// A file too long to unpack is not read; it comes out empty, which is refused as damaged.
std::optional<Bytes> ReadSkinFile(const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        return std::nullopt;
    }
    // Checked before the block is reserved, so a huge file costs no memory.
    if (size > kLongestArchive) {
        return Bytes{};
    }
    Bytes content(size);
    std::ifstream file(path, std::ios::binary);
    file.read(reinterpret_cast<char*>(content.data()), static_cast<std::streamsize>(size));
    // A read that comes up short, as when the file shrank meanwhile, sets the stream's fail state
    // and counts as a file that cannot be opened.
    return file ? std::optional(std::move(content)) : std::nullopt;
}

// The user is shown the first message of a load, whatever went wrong; the rest go to the log.
class OneMessageALoad final : public SkinBackend {
public:
    explicit OneMessageALoad(SkinBackend& backend) : backend_(backend) {}

    std::shared_ptr<void> MakeBitmap(const DibImage& image) override { return backend_.MakeBitmap(image); }
    AlphaImage DecodeAlphaImage(ByteSpan file) override { return backend_.DecodeAlphaImage(file); }
    void ShowMessage(std::wstring_view text) override {
        if (std::exchange(shown_, true)) {
            backend_.Log(text);
        } else {
            backend_.ShowMessage(text);
        }
    }
    void Log(std::wstring_view text) override { backend_.Log(text); }

private:
    SkinBackend& backend_;
    bool shown_ = false;
};

}  // namespace

bool SkinManager::Load(const std::filesystem::path& path, SkinBackend& shownTo) {
    // Wrapped here and again in Serialize, which can also be called by itself. In a load this
    // outer wrapper decides, so a message from Serialize and one from the handler below still
    // count as one load.
    OneMessageALoad backend(shownTo);
    try {
        const auto file = ReadSkinFile(path);
        if (const auto archive = file ? UnpackSkinFile(*file) : std::nullopt) {
            return Serialize(*archive, backend);
        }
        backend.ShowMessage(file ? kCannotUnpack : kCannotOpen);
    } catch (const std::bad_alloc&) {
        backend.ShowMessage(kOutOfMemory);
    }
    return false;
}

bool SkinManager::Serialize(ByteSpan archive, SkinBackend& shownTo) {
    OneMessageALoad backend(shownTo);
    SkinReader in(archive, backend);
    SkinManager next;
    next.ReadElements(in);
    // next began with default elements and is dropped on failure, along with all that was read
    // into it.
    if (!in.Ok()) {
        // The reader has already reported a failure at an image itself.
        if (!in.FailedAtBitmap()) {
            backend.ShowMessage(kCannotUnpack);
        }
        return false;
    }
    *this = std::move(next);
    return true;
}

void SkinManager::ResetAll() {
    for (int kind = WK_BUTTON; kind <= WK_MINIFRAME; ++kind) {
        // The frame's slot stays null because GetElement sends frames to the dialog's element;
        // ReadElements passes over it, so the archive has no record for it.
        fixed_[static_cast<size_t>(kind)] =
            kind == WK_FRAME ? nullptr : MakeElement(static_cast<WindowKind>(kind));
    }
    extras_.clear();
}

std::shared_ptr<const SkinElement> SkinManager::FindExtraElement(std::uint32_t id, WindowKind kind) const {
    const auto found = extras_.find(id);
    // The caller shares ownership, so the element outlives a load that replaces the extras.
    return found != extras_.end() && found->second.kind == kind ? found->second.element : nullptr;
}

void SkinManager::ReadElements(SkinReader& in) {
    for (const auto& element : fixed_) {
        if (element) {
            element->Serialize(in);
        }
    }
    const std::int32_t stated = in.I32Le();
    // After Fail() the loop below does not start. A count of zero or less means no extras.
    if (stated > kMostExtraElements) {
        in.Fail();
    }
    for (std::int32_t left = stated; left > 0 && in.Ok(); --left) {
        // Read in a statement of its own, so that the id is taken before the kind.
        const std::uint32_t id = in.U32Le();
        // A payload has no length, so that of a refused record cannot be skipped.
        if (SkinElement* element = CreateExtraElement(id, in.U32Le())) {
            element->Serialize(in);
        }
    }
}

SkinElement* SkinManager::CreateExtraElement(std::uint32_t id, std::uint32_t kind) {
    // The first element with an id stays, as the assignment below would replace it. The kind is
    // tested as the raw number, before it becomes a WindowKind.
    if (extras_.contains(id) || kind < WK_BUTTON || kind > WK_MINIFRAME) {
        return nullptr;
    }
    const auto windowKind = static_cast<WindowKind>(kind);
    // The map keeps ownership; the pointer serves to read the payload straight away.
    return (extras_[id] = {windowKind, MakeElement(windowKind)}).element.get();
}

SkinManager& GetSkinManager() {
    static SkinManager manager;
    return manager;
}

}  // namespace vantrel::skin
