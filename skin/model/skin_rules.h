// Which windows are skinned, and as what: the part of that decision that needs no window.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "skin/model/window_kind.h"

namespace vantrel::skin {

// Control ids that are never skinned: the library gives them to windows of its own.
constexpr int kFirstReservedId = 0xFEBF;
constexpr int kLastReservedId = 0xFEDD;

// WK_NONE for a window of no kind that is skinned.
WindowKind Classify(std::wstring_view className, std::uint32_t style);

// What the host has asked for. It acts on windows that are attached from then on.
struct SkinRules {
    std::vector<int> NeverSkinKinds;
    std::vector<int> NeverSkinIds;
    std::map<int, int> ControlResBindings;  // control id to resource id
    int SkinOwnerDrawFlag = 0;

    bool ShouldSkin(WindowKind kind, std::uint32_t style, int id) const;
};

}  // namespace vantrel::skin
