// nimbra-render-icons SVG DIRECTORY
//
// Draws the application picture at the icon sizes the host and its packages use and
// saves them as DIRECTORY/<size>x<size>.png. Run by hand when the picture changes.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "embed_output.hpp"

namespace {

struct ObjectUnref {
  void operator()(gpointer object) const noexcept { g_object_unref(object); }
};
struct ErrorFree {
  void operator()(GError* error) const noexcept { g_error_free(error); }
};

void render(int argc, char** argv) {
  if (argc != 3) throw std::runtime_error("usage: nimbra-render-icons SVG DIRECTORY");
  for (const int size : {16, 32, 128, 256}) {
    GError* raw_error = nullptr;
    std::unique_ptr<GdkPixbuf, ObjectUnref> pixbuf{gdk_pixbuf_new_from_file_at_size(argv[1], size, size, &raw_error)};
    std::unique_ptr<GError, ErrorFree> error{raw_error};
    if (!pixbuf) throw std::runtime_error(std::string("cannot draw ") + argv[1] + ": " + error->message);
    const std::string name = std::to_string(size) + "x" + std::to_string(size) + ".png";
    const std::string path = (std::filesystem::path(argv[2]) / name).string();
    if (!gdk_pixbuf_save(pixbuf.get(), path.c_str(), "png", &raw_error, "compression", "9", nullptr)) {
      error.reset(raw_error);
      throw std::runtime_error("cannot save " + path + ": " + error->message);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  return nimbra::tools::run_tool("nimbra-render-icons", [&] { render(argc, argv); });
}
