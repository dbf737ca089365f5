#include "skin/paint/gdi_backend.h"

#include <windows.h>

#include <shlwapi.h>

#include <algorithm>
#include <array>
#include <new>
#include <string>

#include "skin/paint/gdi_plus.h"
#include "ui/gdi.h"

namespace vantrel::skin {
namespace {

// GDI+ reads from the stream for as long as the bitmap lives.
struct StreamedBitmap {
    explicit StreamedBitmap(IStream* source)
        : stream(source, [](IStream* used) { used->Release(); }), bitmap(source) {}

    std::unique_ptr<IStream, void (*)(IStream*)> stream;
    Gdiplus::Bitmap bitmap;
};

bool alphaImagesAbandoned = false;

struct DeleteUnlessAbandoned {
    void operator()(StreamedBitmap* image) const {
        if (!alphaImagesAbandoned) {
            std::default_delete<StreamedBitmap>()(image);
        }
    }
};

}  // namespace

// GDI+ is never shut down: the library only ends with its process, and there it could not be waited for.
GdiBackend::GdiBackend() {
    [[maybe_unused]] static const bool started = [] {
        const Gdiplus::GdiplusStartupInput input;
        ULONG_PTR token = 0;
        return Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
    }();
}

std::shared_ptr<void> GdiBackend::MakeBitmap(const DibImage& image) {
    struct {
        BITMAPINFOHEADER header;
        std::array<std::uint32_t, 256> colours;
    } info{{.biSize = sizeof(BITMAPINFOHEADER),
            .biWidth = image.width,
            .biHeight = image.topDown ? -image.height : image.height,
            .biPlanes = 1,
            .biBitCount = static_cast<WORD>(image.bitCount),
            .biCompression = BI_RGB},
           {}};
    std::ranges::copy(image.colourTable, info.colours.begin());

    void* bits = nullptr;
    ui::Bitmap bitmap(CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS,
                                       &bits, nullptr, 0));
    if (bitmap) {
        std::ranges::copy(image.pixels, static_cast<std::byte*>(bits));
    }
    return bitmap;
}

AlphaImage GdiBackend::DecodeAlphaImage(ByteSpan file) {
    IStream* stream =
        SHCreateMemStream(reinterpret_cast<const BYTE*>(file.data()), static_cast<UINT>(file.size()));
    if (stream == nullptr) {
        throw std::bad_alloc();
    }
    const std::shared_ptr<StreamedBitmap> decoded(std::make_unique<StreamedBitmap>(stream).release(),
                                                  DeleteUnlessAbandoned());
    Gdiplus::Bitmap& bitmap = decoded->bitmap;
    if (bitmap.GetLastStatus() != Gdiplus::Ok) {
        return {};
    }
    return {std::shared_ptr<void>(decoded, &bitmap), static_cast<int>(bitmap.GetWidth()),
            static_cast<int>(bitmap.GetHeight())};
}

void GdiBackend::ShowMessage(std::wstring_view text) {
    ShowLibraryMessage(text);
}

void GdiBackend::Log(std::wstring_view text) {
    OutputDebugStringW((L"Glaseth: " + std::wstring(text) + L"\n").c_str());
}

void AbandonAlphaImages() {
    alphaImagesAbandoned = true;
}

void ShowLibraryMessage(std::wstring_view text) {
    MessageBoxW(GetActiveWindow(), std::wstring(text).c_str(), L"Glaseth", MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace vantrel::skin
