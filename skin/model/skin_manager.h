// The loaded skin: a fixed element for each kind of window, and the extra elements that a host binds to
// single windows by id. GUI thread only; nothing is locked.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>

#include "common/bytes.h"
#include "skin/model/elements.h"

namespace vantrel::skin {

class SkinBackend;

class SkinManager {
public:
    SkinManager() { ResetAll(); }

    // Reads a skin file. A failure is shown to the user, in one message a load, and leaves the present
    // skin as it is.
    bool Load(const std::filesystem::path& path, SkinBackend& backend);
    // The same for a decompressed archive.
    bool Serialize(ByteSpan archive, SkinBackend& backend);
    // Back to elements with their default values and no extras.
    void ResetAll();

    // The fixed element of a kind from WK_BUTTON to WK_MINIFRAME; frames share the dialogs'. The next load
    // replaces it, so ask again rather than keeping the reference.
    template <class Element>
    const Element& GetElement(WindowKind kind) const {
        return dynamic_cast<const Element&>(
            *fixed_.at(static_cast<size_t>(kind == WK_FRAME ? WK_DIALOG : kind)));
    }
    // Null unless the skin has an extra element with this id and it is of this kind.
    std::shared_ptr<const SkinElement> FindExtraElement(std::uint32_t id, WindowKind kind) const;

    bool IsAlphaSkin() const { return GetElement<DialogElement>(WK_DIALOG).IsAlpha(); }

    // The extra elements that one skin may state; a skin that states more is refused as damaged. The
    // product's skin has 16. Each costs about 1.4 KiB even without images, so that this many take some
    // 6 MiB, a tenth of what the product's skin holds.
    static constexpr std::int32_t kMostExtraElements = 4096;

private:
    struct ExtraElementEntry {
        WindowKind kind;
        std::shared_ptr<SkinElement> element;
    };

    void ReadElements(SkinReader& in);
    SkinElement* CreateExtraElement(std::uint32_t id, std::uint32_t kind);

    std::array<std::unique_ptr<SkinElement>, WK_MINIFRAME + 1> fixed_;
    std::map<std::uint32_t, ExtraElementEntry> extras_;
};

SkinManager& GetSkinManager();

}  // namespace vantrel::skin
