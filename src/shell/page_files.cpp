/*
 * Serves the page files compiled into the program on the "app" scheme. register_page_scheme marks
 * the scheme secure and CORS-enabled and installs serve_page_file. That function maps the request
 * path to a resource name, with "/" meaning "/index.html", and looks the name up only when the
 * request URI is in the page origin. It answers through finish, either with the bytes and a type
 * chosen from the extension, or with a plain-text 404. is_page_origin also decides the window's
 * navigations.
 */
#include "shell/page_files.h"

#include <array>
#include <memory>
#include <string>
#include <utility>

extern "C" {
#include "page_resources.h"  // generated from ui/dist
}

namespace quillbay::shell {
namespace {

constexpr char kPageHost[] = "localhost";

// Extensions are matched exactly, including the dot and the case. The count in the type must equal
// the number of entries.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kContentTypes{{
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript"},
    {".mjs", "text/javascript"},
    {".css", "text/css"},
    {".json", "application/json"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".ico", "image/x-icon"},
    {".woff2", "font/woff2"},
    {".woff", "font/woff"},
    {".txt", "text/plain; charset=utf-8"},
    {".map", "application/json"},
}};

// The deleter lets unique_ptr release the stream and response on every path out of finish.
struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// The page file a request's path names: "/" (or nothing) is the document.
std::string page_file_name(const char* path) {
  std::string name = path != nullptr ? path : "";
  // "/assets/a.js" is kept as it is, while "" or "/" becomes "/index.html". A folder such as
  // "/assets/" is not mapped, and its lookup ends in a 404.
  if (name.empty() || name == "/") name = "/index.html";
  return name;
}

void finish(WebKitURISchemeRequest* request, GBytes* body, guint status, const char* reason,
            std::string_view content_type) {
  // The caller keeps its own reference to body and drops it only after finish returns.
  std::unique_ptr<GInputStream, GObjectUnref> stream(g_memory_input_stream_new_from_bytes(body));
  std::unique_ptr<WebKitURISchemeResponse, GObjectUnref> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body))));
  // Copied into a std::string because a string_view need not end in a NUL, and c_str does.
  const std::string type(content_type);
  webkit_uri_scheme_response_set_status(response.get(), status, reason);
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  // Every response gets the policy header, the 404 included.
  soup_message_headers_append(headers, "Content-Security-Policy", kContentSecurityPolicy);
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes `headers`
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve_page_file(WebKitURISchemeRequest* request, gpointer) {
  const std::string name = page_file_name(webkit_uri_scheme_request_get_path(request));
  const std::string resource_path = QUILLBAY_PAGE_RESOURCE_PREFIX + name;
  // URIs outside the page origin, such as another host or a port, get the 404 without a lookup.
  GBytes* body = is_page_origin(webkit_uri_scheme_request_get_uri(request))
                     ? g_resource_lookup_data(quillbay_page_get_resource(), resource_path.c_str(),
                                              G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr)
                     : nullptr;
  if (body == nullptr) {
    static constexpr char kNotFound[] = "Not found";
    // sizeof counts the terminating NUL, so minus one gives the 9 bytes of text.
    GBytes* missing = g_bytes_new_static(kNotFound, sizeof kNotFound - 1);
    // The 404 body is typed through ".txt", which gives text/plain; charset=utf-8.
    finish(request, missing, 404, "Not Found", content_type_for(".txt"));
    g_bytes_unref(missing);
    return;
  }
  // The type comes from the request's name, so "/" is served as text/html through "/index.html".
  finish(request, body, 200, "OK", content_type_for(name));
  g_bytes_unref(body);
}

}  // namespace

bool is_page_origin(const char* uri) {
  if (uri == nullptr || *uri == '\0') return false;
  WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(uri);
  // A URI WebKit cannot parse gives no origin and is refused.
  if (origin == nullptr) return false;
  const char* protocol = webkit_security_origin_get_protocol(origin);
  const char* host = webkit_security_origin_get_host(origin);
  const bool ours = g_strcmp0(protocol, kPageScheme) == 0 && g_strcmp0(host, kPageHost) == 0 &&
                    webkit_security_origin_get_port(origin) == 0;
  webkit_security_origin_unref(origin);
  return ours;
}

std::string_view content_type_for(std::string_view path) {
  const auto dot = path.rfind('.');
  const auto slash = path.rfind('/');
  // Only a dot after the last slash starts an extension. "/assets.d/README" has none, and
  // "/archive.tar.gz" yields ".gz", which is not in the table.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    const std::string_view extension = path.substr(dot);
    for (const auto& [known, type] : kContentTypes) {
      if (extension == known) return type;
    }
  }
  return "application/octet-stream";
}

void register_page_scheme(WebKitWebContext* context) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
  // The handler gets no user data and no destroy notify.
  webkit_web_context_register_uri_scheme(context, kPageScheme, serve_page_file, nullptr, nullptr);
}

}  // namespace quillbay::shell
