// The shared half of the appearance description fuzzers: parse, check the outcome's code,
// then read the appearance back: every block laid out in the appearance's size, its
// transformation for a content size, and the widget placed on a rotated page.
#pragma once

#include "vorlex_sign_c_appparse.h"

#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvstream.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace appearance_fuzz {

inline void Check(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

template <class TParser>
int Run(uint8_t const* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    RUV::CObjectPtr<RUV::CMemoryStream> const pStream(new RUV::CMemoryStream(data, static_cast<unsigned long>(size)));
    TParser parser(pStream.get());
    bool const ok = parser.Parse();
    int32_t const code = parser.GetCode();
    Check(ok == parser.IsSuccess());
    Check(ok ? code == 0 : (code == 10 || code == 16 || code == 21));
    Check(ok || !parser.GetMessage().empty());
    PDFSIGN::CAppearance& app = *parser.GetAppearance();
    Check(app.HasContent());
    for (auto const& pBlock : app.GetBlocks()) {
        pBlock->Accommodate(app.GetSize());
        auto const& box = pBlock->GetBox();
        Check(box.width && box.height && box.marginTop && box.marginLeft && box.marginRight && box.marginBottom);
        RUV::CTransformMatrix m;
        Check(pBlock->GetTransformation(100.0, 50.0, m));
        if (auto* pText = dynamic_cast<PDFSIGN::CAppearanceText*>(pBlock.get())) {
            for (auto const& pFragment : pText->GetFragments())
                Check(pFragment->GetOwner() == pText);
        }
    }
    PDF::CObjectPtr const pPage(new PDF::CDictionaryObject());
    pPage->AddEntry("MediaBox", PDF::CRect(0, 0, 612, 792));
    pPage->AddEntry("Rotate", PDF::CObjectPtr(new PDF::CIntegerObject(static_cast<int>(size % 4) * 90)));
    PDF::CRect rect;
    if (app.GetBoundingBox(pPage, rect))
        Check(rect.left <= rect.right && rect.bottom <= rect.top);
    return 0;
}

} // namespace appearance_fuzz
