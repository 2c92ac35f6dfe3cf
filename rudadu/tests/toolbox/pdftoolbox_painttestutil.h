// Paints a group onto a toolbox page with the content generator: a new content stream
// that invokes the form with the matrix, after which the page places what the group
// carries.
#pragma once

#include <rudadu/toolbox/pdftoolbox.h>
#include <rudadu/toolbox/pdftoolbox_generator.h>

#include <duzuru/core/ruvstream.h>

namespace tbxtest {

// The matrix maps the group's placement space to the page's R system.
inline bool PaintGroup(PDF::TBX::CPage& page, PDF::TBX::CGroup& group, PDF::CTransformMatrix const& matrix)
{
    if (!page.CanPaintGroup(group) || !page.CanAddContentStream(false))
        return false;
    RUV::CObjectPtr<RUV::CMemoryStream> const pStream(new RUV::CMemoryStream());
    RUV::CObjectPtr<PDF::TBX::CContentGenerator> const pGen(
        new PDF::TBX::CContentGenerator(RUV::CObjectPtr<PDF::TBX::CContent>(&page), pStream.get(), false));
    // The generator works in L: the matrix is taken back out of the page's L-to-R.
    PDF::CTransformMatrix rtol;
    page.GetLtoRTransform(rtol);
    if (!rtol.Invert())
        return false;
    PDF::CTransformMatrix m = matrix;
    m.RightMultiply(rtol);
    pGen->CTM(m);
    bool const bPainted = pGen->PaintGroup(group);
    return pGen->EndStream() && bPainted;
}

} // namespace tbxtest
