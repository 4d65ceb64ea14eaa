// Controls of the macOS stand-ins for the stand-in host and tests; the bundle's
// compile line does not see this folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "CoreFoundation/CoreFoundation.h"

#define MACSIM_API __attribute__((visibility("default")))

namespace macsim {

// Replaces the tick clock (TickCount answers clock()); an empty function restores the real one.
MACSIM_API void SetTickClock(std::function<uint32_t()> clock);
// Makes the next FSFindFolder (with `persistent`, every one) fail with `err`, or FSRefMakePath
// fail, for the failure tests of the data folder; 0 clears.
MACSIM_API void FailFindFolder(int16_t err, bool persistent = false);
MACSIM_API void FailMakePath(int32_t status, bool persistent = false);
// The path that FSFindFolder gives the Application Support folder, whether or not it exists;
// empty when there is none.
MACSIM_API std::string ApplicationSupportPath();
// Makes the `nth` NewPtr from now answer null (0 clears).
MACSIM_API void FailNewPtr(uint64_t nth, bool persistent = false);
MACSIM_API uint64_t LivePtrs();  // NewPtr blocks not yet disposed
// The current nesting of critical sections, and the deepest it has been since load.
MACSIM_API int CriticalDepth();
MACSIM_API int DeepestCriticalDepth();

// A bundle reference for the bundle folder `path` (with Contents/Resources/), as the host
// hands it to a plug-in. Its strings tables (Contents/Resources/NAME.strings, or in a .lproj
// folder there) are read now. Null when the folder has no Contents/ or a strings table is
// malformed or unreadable; `error` then says why (file and line).
MACSIM_API CFBundleRef CreateBundle(const std::string& path, std::string* error = nullptr);
MACSIM_API void ReleaseBundle(CFBundleRef bundle);
MACSIM_API uint64_t LiveCFObjects();  // CF objects created and not yet released

}  // namespace macsim
