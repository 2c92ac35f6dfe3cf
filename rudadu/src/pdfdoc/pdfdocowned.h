// What the document's factories accept as resource arguments: colour spaces and function
// wrappers whose PDF objects can be written into the document's own file. Anything else
// (another implementation's resources, another file's objects) is refused by the callers.
#pragma once

namespace DOC {
class IColorSpace;
class IFunction;
} // namespace DOC

namespace PDF {
class CColorSpace;
class CDocument;
} // namespace PDF

namespace PDFDOC {

class CFunction;

// The PDF colour space behind the argument when it is one of the document's (a device
// space of another document stands as this one's of its kind); null otherwise.
PDF::CColorSpace* OwnColorSpace(PDF::CDocument& document, DOC::IColorSpace* pSpace);
// The function wrapper behind the argument when its object can be written into the
// document's file (one of that file, or a direct object that refers only to objects of
// that file); null otherwise.
CFunction* OwnFunction(PDF::CDocument& document, DOC::IFunction* pFunction);

} // namespace PDFDOC
