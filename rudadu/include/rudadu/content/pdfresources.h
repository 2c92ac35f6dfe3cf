// The view of one resource dictionary (of a page, a form, a pattern, a Type 3 font or an
// appearance) through which content is parsed, copied and made: resources are looked up
// by category and name, new ones are added under fresh names from the document's
// counter (re-using the name of an object that is there already), and graphics-state
// dictionaries for overprint and transparency settings are made once per setting.
// Fonts and colour spaces looked up are made once per name by their layers and kept
// (they belong to the document's collections). An empty view answers lookups with empty
// or null and adds nothing.
#pragma once

#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvmap.h>

#include <string>

namespace PDF {

class CColorSpace;
class CDocument;
class CFont;

class CResources : public CObjectPtr {
public:
    CResources() noexcept = default;
    CResources(CObjectPtr const& pResources) : CObjectPtr(pResources) {}
    CResources(CResources const&) = delete;
    CResources& operator=(CResources const&) = delete;
    // Binds another dictionary; the caches are emptied.
    CResources& operator=(CObjectPtr const& pResources);
    virtual ~CResources();

    // "DefaultGray", "DefaultRGB", "DefaultCMYK" for the device spaces; null otherwise.
    static char const* GetDefaultCS(char const* szName);
    // Whether a name must be replaced before it goes into another document's resources
    // (not UTF-8, or 128 bytes or longer); the replacement, 8 hexadecimal digits of its
    // SHA-1, is written into sName.
    static bool GetResourceName2(std::string& sName, char const* szName);

    // The entry under the name in the category's dictionary (null name: "").
    CObjectPtr GetResource(char const* szCategory, char const* szName) const;
    CObjectPtr GetPattern(CDocument* pDocument, char const* szName) const;
    CObjectPtr GetShading(CDocument* pDocument, char const* szName) const;
    CObjectPtr GetGraphicsState(CDocument* pDocument, char const* szName) const;
    CObjectPtr GetProperties(CDocument* pDocument, char const* szName) const;
    CObjectPtr GetXObject(CDocument* pDocument, char const* szName) const;
    CFont* GetFont(CDocument* pDocument, char const* szName);
    CColorSpace* GetColorSpace(CDocument* pDocument, char const* szName);

    // Puts the object under a fresh name of the pattern (a printf format taking one int)
    // in the category; the name an identical object has there already is re-used.
    char const* AddResource(CDocument* pDocument, char const* szCategory, char const* szPattern,
                            CObjectPtr const& pObject);
    // Puts the object under the given name; an existing entry is kept.
    void AddResource(char const* szCategory, char const* szName, CObjectPtr const& pObject);
    char const* AddFont(CDocument* pDocument, CObjectPtr const& pObject);
    char const* AddColorSpace(CDocument* pDocument, CObjectPtr const& pObject);
    char const* AddPattern(CDocument* pDocument, CObjectPtr const& pObject);
    char const* AddShading(CDocument* pDocument, CObjectPtr const& pObject);
    char const* AddXObject(CDocument* pDocument, CObjectPtr const& pObject);
    char const* AddGraphicsState(CDocument* pDocument, CObjectPtr const& pObject);
    char const* AddProperties(CDocument* pDocument, CObjectPtr const& pObject);
    // A graphics state with the overprint settings (mode -1: none), made once.
    char const* AddOverprintGraphicsState(CDocument* pDocument, bool bFill, bool bStroke, int nMode);
    // A graphics state with the transparency settings (alpha -1: none; null blend mode:
    // none; an empty soft mask: /None), made once unless the soft mask is direct.
    // bSoftMask false: no SMask entry, the soft mask in force stays where it was set.
    char const* AddTransparencyGraphicsState(CDocument* pDocument, double dFillAlpha, double dStrokeAlpha,
                                             char const* szBlendMode, bool bAlphaIsShape, CObjectPtr const& pSoftMask,
                                             bool bSoftMask = true);

private:
    void ClearCaches();

    RUV::CBasicMap m_mapColorSpaces;
    RUV::CBasicMap m_mapFonts;
    RUV::CStringMap<char*> m_mapGraphicsStates;
};

} // namespace PDF
