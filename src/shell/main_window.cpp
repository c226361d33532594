#include "shell/main_window.h"

#include <string>

extern "C" {
#include "icon_resources.h"  // generated from packaging/icons
}

#include "shell/page_files.h"
#include "shell/window_buttons.h"

namespace quillbay::shell {
namespace {

constexpr char kTitle[] = "Quillbay";
constexpr int kWidth = 1120;
constexpr int kHeight = 740;
// The page lays itself out from 360 pixels wide, so the window can be
// tiled beside another on any screen and still fits a phone's width.
constexpr int kMinimumWidth = 360;
constexpr int kMinimumHeight = 400;
// A page of text and boxes: compositing through OpenGL costs start-up time
// and tens of megabytes in the web process and buys nothing here.
constexpr WebKitHardwareAccelerationPolicy kAcceleration = WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
constexpr char kDecorationLayout[] = "gtk-decoration-layout";
constexpr char kButtonsKey[] = "quillbay-window-buttons";
constexpr char kIconPng[] = QUILLBAY_ICON_RESOURCE_PREFIX "/quillbay-48.png";
constexpr char kIconSvg[] = QUILLBAY_ICON_RESOURCE_PREFIX "/quillbay.svg";
// Larger pictures would not fit in the window's X property.
constexpr int kIconSizes[] = {32, 64, 128};
constexpr char kTitleBarStyle[] =
    "headerbar.quillbay-buttons { background: transparent; border: none; box-shadow: none; "
    "min-height: 0; padding: 6px 10px; }";

// Every frame's navigations come here: only the page's own origin may load,
// no new window opens, and no document loads in any frame but the main one
// (the bridge cannot tell which frame posted a message, so there must be
// no other frame).
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    if (webkit_response_policy_decision_is_main_frame_main_resource(WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
      return FALSE;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  if (is_page_origin(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)))) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

gboolean refuse_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;
}

// One side's window buttons, on a transparent bar that covers only them.
GtkWidget* window_buttons_bar(GtkAlign side) {
  GtkWidget* bar = gtk_header_bar_new();
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
  gtk_header_bar_set_custom_title(GTK_HEADER_BAR(bar), gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
  gtk_widget_set_halign(bar, side);
  gtk_widget_set_valign(bar, GTK_ALIGN_START);
  gtk_widget_set_no_show_all(bar, TRUE);

  GtkStyleContext* style = gtk_widget_get_style_context(bar);
  gtk_style_context_add_class(style, "quillbay-buttons");
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, kTitleBarStyle, -1, nullptr);
  gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  return bar;
}

// The buttons at each end of the window, placed as the desktop lays them
// out; the page learns the sides from data-window-buttons on its root.
struct WindowButtons {
  GtkWidget* start;  // owned by the window, as are the others
  GtkWidget* end;
  WebKitWebView* view;
};

void show_side(GtkWidget* bar, const std::string& layout) {
  gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(bar), layout.c_str());
  gtk_widget_set_visible(bar, !layout.empty());
}

std::string sides_script(std::string_view sides) {
  return "document.documentElement.dataset.windowButtons = '" + std::string(sides) + "';";
}

// Lays the buttons out from the desktop's setting now; the page gets the
// sides before its first script and again whenever the setting changes.
void lay_out_buttons(GtkSettings* settings, GParamSpec*, gpointer window) {
  const auto* buttons = static_cast<WindowButtons*>(g_object_get_data(G_OBJECT(window), kButtonsKey));
  gchar* desktop_layout = nullptr;
  g_object_get(settings, kDecorationLayout, &desktop_layout, nullptr);
  const auto layout = split_decoration_layout(desktop_layout != nullptr ? desktop_layout : "");
  g_free(desktop_layout);
  show_side(buttons->start, layout.start);
  show_side(buttons->end, layout.end);

  const std::string script = sides_script(button_sides(layout));
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(buttons->view);
  webkit_user_content_manager_remove_all_scripts(manager);
  WebKitUserScript* at_start = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, at_start);
  webkit_user_script_unref(at_start);
  webkit_web_view_evaluate_javascript(buttons->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void add_window_buttons(GtkWindow* window, GtkOverlay* overlay, WebKitWebView* view) {
  auto* buttons = new WindowButtons{window_buttons_bar(GTK_ALIGN_START), window_buttons_bar(GTK_ALIGN_END), view};
  gtk_overlay_add_overlay(overlay, buttons->start);
  gtk_overlay_add_overlay(overlay, buttons->end);
  g_object_set_data_full(G_OBJECT(window), kButtonsKey, buttons,
                         [](gpointer data) { delete static_cast<WindowButtons*>(data); });
  GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(window));
  // Disconnected when the window goes.
  g_signal_connect_object(settings, "notify::gtk-decoration-layout", G_CALLBACK(lay_out_buttons), window,
                          G_CONNECT_DEFAULT);
  lay_out_buttons(settings, nullptr, window);
}

// One picture of the compiled-in icon, at `size` pixels or, when `size` is
// 0, as drawn; null when this GTK cannot read it.
GdkPixbuf* icon_picture(const char* path, int size) {
  GInputStream* stream =
      g_resource_open_stream(quillbay_icon_get_resource(), path, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (stream == nullptr) return nullptr;
  GdkPixbuf* picture = size > 0 ? gdk_pixbuf_new_from_stream_at_scale(stream, size, size, TRUE, nullptr, nullptr)
                                : gdk_pixbuf_new_from_stream(stream, nullptr, nullptr);
  g_object_unref(stream);
  return picture;
}

// The window's icon from the copy compiled into the program, so it has one
// wherever it runs from: the 48-pixel picture always, and the drawing at
// other sizes when this GTK can read it. It is every window's default too,
// so the About dialog and any message show the same picture.
void set_window_icon(GtkWindow* window) {
  GList* icons = nullptr;
  if (GdkPixbuf* icon = icon_picture(kIconPng, 0)) icons = g_list_append(icons, icon);
  for (const int size : kIconSizes) {
    if (GdkPixbuf* icon = icon_picture(kIconSvg, size)) icons = g_list_append(icons, icon);
  }
  gtk_window_set_icon_list(window, icons);
  gtk_window_set_default_icon_list(icons);
  g_list_free_full(icons, g_object_unref);
}

WebKitWebView* page_view(WebKitWebContext* context, bool controlled_by_automation) {
  WebKitSettings* settings =
      webkit_settings_new_with_settings("enable-developer-extras", FALSE, "javascript-can-open-windows-automatically",
                                        FALSE, "enable-back-forward-navigation-gestures", FALSE,
                                        // The page draws no 3D, plays nothing and never goes back.
                                        "enable-webgl", FALSE, "enable-media", FALSE, "enable-page-cache", FALSE,
                                        "hardware-acceleration-policy", kAcceleration, nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                            "is-controlled-by-automation", controlled_by_automation, nullptr));
  g_object_unref(settings);
  g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
  g_signal_connect(view, "context-menu", G_CALLBACK(refuse_context_menu), nullptr);
  return view;
}

}  // namespace

MainWindow create_main_window(GtkApplication* application, WebKitWebContext* context, bool controlled_by_automation) {
  GtkWidget* window = gtk_application_window_new(application);
  gtk_window_set_title(GTK_WINDOW(window), kTitle);
  gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
  set_window_icon(GTK_WINDOW(window));

  // A title bar that is never shown keeps client-side decorations (shadow,
  // resize edges) without taking room from the page.
  gtk_window_set_titlebar(GTK_WINDOW(window), gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));

  WebKitWebView* view = page_view(context, controlled_by_automation);
  GtkWidget* overlay = gtk_overlay_new();
  // On the content, not the window, whose request would include the frame.
  gtk_widget_set_size_request(overlay, kMinimumWidth, kMinimumHeight);
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view));
  gtk_container_add(GTK_CONTAINER(window), overlay);
  add_window_buttons(GTK_WINDOW(window), GTK_OVERLAY(overlay), view);
  gtk_widget_show(GTK_WIDGET(view));
  gtk_widget_show_all(overlay);
  return {GTK_WINDOW(window), view};
}

}  // namespace quillbay::shell
