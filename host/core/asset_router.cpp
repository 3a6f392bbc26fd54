/*
 * Turns a request path into a response from the embedded assets: the query and fragment are cut,
 * the rest is percent-decoded and given a leading slash, then looked up, and any path that names
 * no asset gets the page instead. The asset found is decompressed and typed by its extension, and
 * a missing page or a failed decompression becomes status 500.
 */
#include "core/asset_router.hpp"

#include <array>
#include <utility>

#include "core/brotli_decode.hpp"

namespace nimbra {
namespace {

constexpr std::string_view kPage = "/index.html";

int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%2E" and "." name the same resource. A "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must exist: for "%2E" at i = 0, 2 < 3 holds, so '.' is pushed and i skips the
    // digits, while a trailing "%2" is copied unchanged.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        decoded.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    decoded.push_back(text[i]);
  }
  return decoded;
}

std::string normalized_path(std::string_view request_path) {
  // The cut comes before decoding, so an encoded "%3F" stays in the path rather than starting a
  // query; with neither character present, npos keeps the whole text.
  request_path = request_path.substr(0, request_path.find_first_of("?#"));
  std::string path = percent_decode(request_path);
  if (path.empty() || path == "/") return std::string(kPage);
  // Asset paths begin with "/", so "app.js" becomes "/app.js" to match.
  if (path.front() != '/') path.insert(path.begin(), '/');
  return path;
}

AssetResponse failure(std::string description) {
  return {500, "text/plain", std::move(description)};
}

}  // namespace

std::string_view media_type_for(std::string_view path) noexcept {
  struct Entry {
    std::string_view extension;
    std::string_view media_type;
  };
  static constexpr std::array<Entry, 4> kTypes{{
      {".html", "text/html"},
      {".css", "text/css"},
      {".js", "text/javascript"},
      {".svg", "image/svg+xml"},
  }};
  for (const Entry& entry : kTypes) {
    if (path.ends_with(entry.extension)) return entry.media_type;
  }
  return "application/octet-stream";
}

AssetResponse serve_asset(std::string_view request_path, std::span<const Asset> assets) {
  const std::string path = normalized_path(request_path);
  const Asset* asset = find_asset(assets, path);
  // This fallback lets the one document answer every unknown path.
  if (!asset) asset = find_asset(assets, kPage);
  if (!asset) return failure("the page " + std::string(kPage) + " is not among the embedded assets");

  auto body = brotli_decompress(asset->brotli, asset->size);
  if (!body) return failure("cannot decompress " + std::string(asset->path) + ": " + body.error());
  return {200, media_type_for(asset->path), std::move(body).value()};
}

}  // namespace nimbra
