#include "platform/gtk/runtime_check.hpp"

#include <dlfcn.h>
#include <webkit2/webkit2.h>

#include "platform/gtk/runtime_files.hpp"
#include "platform/gtk/compat.hpp"

namespace nimbra::gtk {

Result<std::filesystem::path> check_webkit_runtime() {
  // WebKit starts its helpers from a folder beside its own library, so ask the dynamic
  // linker where that library was loaded from.
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&webkit_web_view_new), &info) == 0 || !info.dli_fname) {
    return Error{"cannot locate the loaded WebKitGTK library"};
  }
  const std::filesystem::path library = info.dli_fname;
  return check_helper_programs(library.parent_path() / compat::kHelperDirectoryName, kWebKitHelperPrograms);
}

}  // namespace nimbra::gtk
