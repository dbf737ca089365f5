// Turns a skin's images into GDI and GDI+ objects, and shows the library's messages. GUI thread only.
#pragma once

#include "skin/model/skin_backend.h"

namespace vantrel::skin {

class GdiBackend : public SkinBackend {
public:
    // The first one starts GDI+, so none may be made under the loader lock.
    GdiBackend();

    std::shared_ptr<void> MakeBitmap(const DibImage& image) override;
    AlphaImage DecodeAlphaImage(ByteSpan file) override;
    void ShowMessage(std::wstring_view text) override;
    // To the debugger's output, which is the only log that a library of any host can count on.
    void Log(std::wstring_view text) override;
};

// For the end of the process, when GDI+'s thread is gone and its decoders may be unloaded already: alpha
// images are no longer given back to it.
void AbandonAlphaImages();

// A message box with the library's caption.
void ShowLibraryMessage(std::wstring_view text);

}  // namespace vantrel::skin
