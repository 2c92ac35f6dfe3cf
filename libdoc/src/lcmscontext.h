// The Little CMS context of the library: every profile and transform is made in it, so
// that its error handler (which logs) never replaces a handler the host application set
// on Little CMS's global context.
#pragma once

#include <lcms2.h>

namespace DOC {

// Made on first use, never freed.
cmsContext LcmsContext();

} // namespace DOC
