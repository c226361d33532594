#include "shell/main_window.h"

#include "shell/page_files.h"

namespace quillbay::shell {
namespace {

constexpr char kTitle[] = "Quillbay";
constexpr int kWidth = 1120;
constexpr int kHeight = 740;
constexpr int kMinimumWidth = 920;
constexpr int kMinimumHeight = 600;
constexpr char kButtonLayout[] = "close,minimize,maximize:";
constexpr char kTitleBarStyle[] =
    "headerbar.quillbay-buttons { background: transparent; border: none; box-shadow: none; "
    "min-height: 0; padding: 6px 10px; }";

// Every frame's navigations come here: only the page's own origin may load,
// and no new window opens.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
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

// The window buttons alone, on a transparent bar that covers only them.
GtkWidget* window_buttons() {
  GtkWidget* bar = gtk_header_bar_new();
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
  gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(bar), kButtonLayout);
  gtk_header_bar_set_custom_title(GTK_HEADER_BAR(bar), gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
  gtk_widget_set_halign(bar, GTK_ALIGN_START);
  gtk_widget_set_valign(bar, GTK_ALIGN_START);

  GtkStyleContext* style = gtk_widget_get_style_context(bar);
  gtk_style_context_add_class(style, "quillbay-buttons");
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, kTitleBarStyle, -1, nullptr);
  gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  return bar;
}

WebKitWebView* page_view(WebKitWebContext* context, bool controlled_by_automation) {
  WebKitSettings* settings =
      webkit_settings_new_with_settings("enable-developer-extras", FALSE, "javascript-can-open-windows-automatically",
                                        FALSE, "enable-back-forward-navigation-gestures", FALSE, nullptr);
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

  // A title bar that is never shown keeps client-side decorations (shadow,
  // resize edges) without taking room from the page.
  gtk_window_set_titlebar(GTK_WINDOW(window), gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));

  WebKitWebView* view = page_view(context, controlled_by_automation);
  GtkWidget* overlay = gtk_overlay_new();
  // On the content, not the window, whose request would include the frame.
  gtk_widget_set_size_request(overlay, kMinimumWidth, kMinimumHeight);
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view));
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), window_buttons());
  gtk_container_add(GTK_CONTAINER(window), overlay);
  gtk_widget_show(GTK_WIDGET(view));
  gtk_widget_show_all(overlay);
  return {GTK_WINDOW(window), view};
}

}  // namespace quillbay::shell
