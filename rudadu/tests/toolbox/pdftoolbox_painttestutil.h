// Paints a group onto a toolbox page as the content generator does: the form invoked in
// a new content stream ("q <matrix> cm /Name Do Q"), then the page told, which places
// what the group carries.
#pragma once

#include <rudadu/toolbox/pdftoolbox.h>

#include <rudadu/content/pdfresources.h>
#include <rudadu/syntax/pdfserializer.h>

#include <duzuru/core/ruvstream.h>

#include <string>

namespace tbxtest {

inline bool PaintGroup(PDF::TBX::CPage& page, PDF::TBX::CGroup& group, PDF::CTransformMatrix const& matrix)
{
    if (!page.CanPaintGroup(group) || !page.CanAddContentStream(false))
        return false;
    PDF::CObjectPtr const pResources = page.CreateResources();
    if (!RUV::IsObjectAddress(pResources.get()))
        return false;
    PDF::CResources resources(pResources);
    char const* const szName = resources.AddXObject(page.GetDocument(), group.GetGroupObject());
    if (!szName)
        return false;
    char cm[256];
    PDF::CGenerator::sprintf(cm, "%f %f %f %f %f %f cm\n", matrix.a, matrix.b, matrix.c, matrix.d, matrix.e,
                             matrix.f);
    std::string const content = std::string("q\n") + cm + "/" + szName + " Do\nQ\n";
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pStream(
        new RUV::CMemoryStream(content.data(), static_cast<unsigned long>(content.size())));
    if (!page.AddContentStream(pStream.get(), false))
        return false;
    page.PaintedGroup(group, matrix);
    return true;
}

} // namespace tbxtest
