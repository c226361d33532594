/*
 * Checks the page origin and the file serving against fixed tables and the built page.
 * is_page_origin is run over accepted and refused URIs, and content_type_for over paths with and
 * without known extensions. The last test walks ui/dist on disk and finds every regular file
 * byte-identical under the resource prefix. It then walks the compiled resource tree and counts
 * the files there. The two counts must match.
 */
#include "shell/page_files.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

extern "C" {
#include "page_resources.h"  // generated from ui/dist
}

namespace quillbay::shell {
namespace {

TEST(PageOrigin, OnlyAppLocalhostWithoutPortIsThePage) {
  const struct {
    const char* uri;
    bool ours;
  } cases[] = {
      {"app://localhost/index.html", true},
      {"app://localhost/", true},
      {"app://localhost/assets/index.js?v=1#top", true},
      {"APP://LOCALHOST/index.html", true},
      {"app://localhost:8080/index.html", false},
      {"app://localhost.example/index.html", false},
      {"app://other/index.html", false},
      {"app://user@evil/index.html", false},
      {"http://localhost/index.html", false},
      {"https://localhost/index.html", false},
      {"file:///index.html", false},
      {"data:text/html,<p>hi</p>", false},
      {"about:blank", false},
      {"about:srcdoc", false},
      {"", false},
      {nullptr, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_page_origin(c.uri), c.ours) << (c.uri != nullptr ? c.uri : "(null)");
  }
}

TEST(PageFiles, ContentTypeFollowsTheExtension) {
  const struct {
    const char* path;
    const char* type;
  } cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index.js", "text/javascript"},
      {"/assets/index.css", "text/css"},
      {"/assets/logo.svg", "image/svg+xml"},
      {"/assets/icon.png", "image/png"},
      {"/assets/font.woff2", "font/woff2"},
      {"/manifest.json", "application/json"},
      {"/assets.d/README", "application/octet-stream"},
      {"/assets/index.js.", "application/octet-stream"},
      {"/archive.tar.gz", "application/octet-stream"},
      {"/", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Read in binary, so the bytes compare exactly with the resource.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file of the built page is compiled in, byte for byte, under the
// path the scheme looks it up by; nothing else is.
TEST(PageFiles, TheResourceHoldsExactlyTheBuiltPage) {
  const std::filesystem::path dist = QUILLBAY_UI_DIST;
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dist)) {
    // Folders and other non-regular entries are not counted as page files.
    if (!entry.is_regular_file()) continue;
    ++files;
    const std::string resource_path =
        QUILLBAY_PAGE_RESOURCE_PREFIX "/" + entry.path().lexically_relative(dist).generic_string();
    GBytes* data = g_resource_lookup_data(quillbay_page_get_resource(), resource_path.c_str(),
                                          G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    // A missing file stops the test here, before the null data is dereferenced.
    ASSERT_NE(data, nullptr) << resource_path;
    gsize size = 0;
    const auto* bytes = static_cast<const char*>(g_bytes_get_data(data, &size));
    EXPECT_EQ(std::string(bytes, size), read_file(entry.path())) << resource_path;
    g_bytes_unref(data);
  }
  // Requires at least one file, so an empty dist cannot pass with both counts at zero.
  EXPECT_GE(files, 1U);

  std::size_t compiled = 0;
  // A depth-first walk with an explicit stack of folder paths. The root path ends in a slash, like
  // the child folder names.
  std::vector<std::string> folders{QUILLBAY_PAGE_RESOURCE_PREFIX "/"};
  while (!folders.empty()) {
    const std::string folder = folders.back();
    folders.pop_back();
    char** children = g_resource_enumerate_children(quillbay_page_get_resource(), folder.c_str(),
                                                    G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    ASSERT_NE(children, nullptr) << folder;
    for (char** child = children; *child != nullptr; ++child) {
      const std::string name = *child;
      // Folder names come back with a trailing slash and are appended to the parent path for a
      // later visit.
      if (name.ends_with('/')) {
        folders.push_back(folder + name);
      } else {
        ++compiled;
      }
    }
    g_strfreev(children);
  }
  // Every file on disk was found above, so equal counts leave no room for an extra compiled file.
  EXPECT_EQ(compiled, files);
}

}  // namespace
}  // namespace quillbay::shell
