// The page's own origin: the files of ui/dist compiled into the program and
// served to the web view on app://localhost/.
#pragma once

#include <string_view>

#include <webkit2/webkit2.h>

namespace quillbay::shell {

inline constexpr char kPageScheme[] = "app";
inline constexpr char kPageUri[] = "app://localhost/index.html";
inline constexpr char kContentSecurityPolicy[] =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; frame-src 'none'; child-src 'none'; "
    "object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// Whether `uri` lies in the page's origin: scheme "app", host "localhost",
// no port. Null, empty and unparsable URIs are not.
[[nodiscard]] bool is_page_origin(const char* uri);

// The Content-Type for a page file, chosen by its extension; unknown
// extensions are served as application/octet-stream.
[[nodiscard]] std::string_view content_type_for(std::string_view path);

// Registers the scheme on `context` as secure and CORS-enabled and serves
// the compiled-in page files on it. Every response, a missing file's 404
// included, carries the content security policy header.
void register_page_scheme(WebKitWebContext* context);

}  // namespace quillbay::shell
