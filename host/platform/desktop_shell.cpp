#include "host/platform/desktop_shell.hpp"

#include <glib-unix.h>
#include <malloc.h>
#include <sys/socket.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif
#include <unistd.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <deque>
#include <map>
#include <memory>

#include <nlohmann/json.hpp>

#include "host/core/downloads.hpp"
#include "host/core/origin_requests.hpp"
#include "host/core/page_scripts.hpp"
#include "host/platform/rendering.hpp"
#include "host/platform/threads.hpp"

namespace nimbora::host {

namespace {

constexpr size_t kRequestWorkers = 4;
constexpr size_t kRememberedRedirects = 64;
constexpr int kMaxRedirectChain = 10;
constexpr auto kWorkerPatience = std::chrono::seconds(3);
constexpr guint kWebProcessMemoryLimitMb = 384;
constexpr guint kNetworkProcessMemoryLimitMb = 128;
constexpr guint kTrimAfterFirstPageSeconds = 2;

// Runs `fn` on the GTK main thread (from any thread).
void postToMain(std::function<void()> fn) {
  auto* boxed = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

// A request of the origin in flight. The WebKit request is released on the main thread only.
struct SchemeJob {
  WebKitURISchemeRequest* request = nullptr;
  std::string uri;
  OriginRequest in;
  ~SchemeJob() {
    if (request) g_object_unref(request);
  }
};

// A bridge call in flight.
struct BridgeCall {
  WebKitScriptMessageReply* reply = nullptr;
  JSCContext* context = nullptr;
  ~BridgeCall() {
    if (reply) webkit_script_message_reply_unref(reply);
    if (context) g_object_unref(context);
  }
};

class DesktopShell;
// A one-shot signal handler: the shell and the handler id to disconnect.
using OneShot = std::pair<DesktopShell*, gulong*>;

// A second start talking to us.
struct HandOverClient {
  DesktopShell* shell;
  int fd;
  guint readWatch = 0;
  guint timeout = 0;
  std::string bytes;
};

class DesktopShell {
 public:
  explicit DesktopShell(const ShellParts& parts) : parts_(parts), origin_(parts.description.origin()) {}
  ~DesktopShell();

  int run();

 private:
  void log(std::string_view event, std::string_view detail = {}) {
    if (parts_.log) parts_.log->write(event, detail);
  }
  bool inOrigin(std::string_view uri) const { return originTarget(uri, origin_).has_value(); }
  bool allowedInWindow(std::string_view uri) const;

  void activate();
  void setUpWebContext();
  WebKitWebView* newWebView(WebKitWebView* related);
  void failStart(std::string_view why);

  // The application origin.
  void onSchemeRequest(WebKitURISchemeRequest* request);
  void dispatch(std::shared_ptr<SchemeJob> job);
  void finish(const std::shared_ptr<SchemeJob>& job, web::Response resp);
  void rememberRedirect(const std::string& from, const std::string& to);

  // Web view signals.
  bool onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event);
  void onWebProcessTerminated(WebKitWebProcessTerminationReason reason);
  GtkWidget* onCreate(WebKitWebView* parent, WebKitNavigationAction* action);

  // Files the page hands over (the document PDF, its JSON-LD, exports): saved where the user says.
  void onDownloadStarted(WebKitDownload* download);
  void saveOriginFile(std::string uri);
  // Shows the save dialog; `done` gets the chosen path, or nothing when the user cancelled.
  void askWhereToSave(const std::string& name, std::function<void(const char* path)> done);

  // Page-to-host bridge.
  bool onScriptMessage(JSCValue* value, WebKitScriptMessageReply* reply);

  // Second starts.
  void listenForHandOvers();
  void acceptHandOvers();
  void readHandOver(HandOverClient* client);
  void dropHandOver(HandOverClient* client, bool acknowledge);
  void secondStart(const HandOver& h);
  void raise();

  // Diagnostics (NIMBORA_HOST_LOG / NIMBORA_HOST_SCRIPT).
  void markPaintedAfterNextFrame();
  void runDiagnosticScript();

  const ShellParts& parts_;
  const std::string origin_;
  GtkApplication* app_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  WebKitNetworkSession* session_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  WebKitSettings* settings_ = nullptr;
  GtkWindow* main_ = nullptr;
  WebKitWebView* view_ = nullptr;

  WorkerPool requests_{kRequestWorkers};
  WorkerPool bridge_{1};  // serial: commands run one at a time, in order

  std::map<std::string, std::string> redirects_;
  std::deque<std::string> redirectOrder_;
  int redirectChain_ = 0;

  guint listenWatch_ = 0;
  guint termWatch_ = 0;
  guint intWatch_ = 0;
  bool started_ = false;    // the first page has committed
  bool painted_ = false;
  bool trimScheduled_ = false;
  bool scriptRan_ = false;
  bool failed_ = false;
  bool closing_ = false;
  bool quitRequested_ = false;
};

DesktopShell::~DesktopShell() {
  if (listenWatch_) g_source_remove(listenWatch_);
  if (termWatch_) g_source_remove(termWatch_);
  if (intWatch_) g_source_remove(intWatch_);
  if (settings_) g_object_unref(settings_);
  if (content_) g_object_unref(content_);
  if (session_) g_object_unref(session_);
  if (context_) g_object_unref(context_);
  if (app_) g_object_unref(app_);
}

int DesktopShell::run() {
  if (!gtk_init_check()) {
    log("start-failed", "no display");
    return kStartFailureStatus;
  }
  log("display-ready");
  // Uniqueness is the instance guard's (it holds with or without a session bus), so the
  // application itself does not claim the bus name.
  app_ = gtk_application_new(parts_.description.applicationId.c_str(), G_APPLICATION_NON_UNIQUE);
  g_signal_connect_swapped(app_, "activate", G_CALLBACK(+[](DesktopShell* self) { self->activate(); }), this);
  auto quit = +[](gpointer self) -> gboolean {
    auto* shell = static_cast<DesktopShell*>(self);
    shell->quitRequested_ = true;  // also before the window exists: then none is made
    if (shell->main_) {
      gtk_window_destroy(shell->main_);
    } else {
      g_application_quit(G_APPLICATION(shell->app_));
    }
    return G_SOURCE_CONTINUE;
  };
  termWatch_ = g_unix_signal_add(SIGTERM, quit, this);
  intWatch_ = g_unix_signal_add(SIGINT, quit, this);
  listenForHandOvers();

  int status = g_application_run(G_APPLICATION(app_), 0, nullptr);  // no command-line options
  closing_ = true;

  // Requests still being answered finish first; their replies are then dropped.
  bool stopped = requests_.stop(kWorkerPatience) && bridge_.stop(kWorkerPatience);
  if (!stopped) {
    log("exit", "workers still busy");
    std::fflush(nullptr);
    _exit(failed_ ? kStartFailureStatus : status);
  }
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  if (failed_) return kStartFailureStatus;
  log("exit", std::to_string(status));
  return status;
}

void DesktopShell::failStart(std::string_view why) {
  log("start-failed", why);
  failed_ = true;
  closing_ = true;
  if (main_) gtk_window_destroy(main_);
  g_application_quit(G_APPLICATION(app_));
}

void DesktopShell::setUpWebContext() {
  const Description& d = parts_.description;
  // The web process is told to drop its caches well before it grows large (it is never
  // killed for its size: the kill threshold stays 0).
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, kWebProcessMemoryLimitMb);
  webkit_memory_pressure_settings_set_conservative_threshold(pressure, 0.25);
  webkit_memory_pressure_settings_set_strict_threshold(pressure, 0.5);
  withoutHostEgl(parts_.rendering, [&] {
    context_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", pressure, nullptr));
  });
  // The network process only serves cookies and local storage here; by default it never
  // checks its size at all.
  webkit_memory_pressure_settings_set_memory_limit(pressure, kNetworkProcessMemoryLimitMb);
  webkit_network_session_set_memory_pressure_settings(pressure);
  webkit_memory_pressure_settings_free(pressure);
  // Every page uses the same scripts and stylesheets: the memory cache keeps them decoded
  // between pages. Without it (the document-viewer model) each page fetched and parsed every
  // script twice (preload scanner, then parser), 159 requests instead of 71 from start-up to
  // the dashboard, and the web process ended up larger, not smaller. The back-forward page
  // cache stays off (settings below).
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
  webkit_web_context_register_uri_scheme(
      context_, d.scheme.c_str(),
      +[](WebKitURISchemeRequest* request, gpointer self) { static_cast<DesktopShell*>(self)->onSchemeRequest(request); },
      this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, d.scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, d.scheme.c_str());

  // Cookies and storage persist under the per-user data folder, across runs and updates.
  std::filesystem::create_directories(d.webViewDataDir);
  std::filesystem::create_directories(d.webViewCacheDir);
  session_ = webkit_network_session_new(d.webViewDataDir.c_str(), d.webViewCacheDir.c_str());
  g_signal_connect_swapped(session_, "download-started", G_CALLBACK(+[](DesktopShell* self, WebKitDownload* download) {
                             self->onDownloadStarted(download);
                           }),
                           this);

  content_ = webkit_user_content_manager_new();
  const std::string pattern = origin_ + "/*";
  const char* allow[] = {pattern.c_str(), nullptr};
  for (const std::string& source : {bridgeScript(), openerClickHookScript()}) {
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content_, script);
    webkit_user_script_unref(script);
  }
  const std::string signal = "script-message-with-reply-received::" + std::string(kBridgeChannel);
  g_signal_connect_swapped(content_, signal.c_str(),
                           G_CALLBACK(+[](DesktopShell* self, JSCValue* value, WebKitScriptMessageReply* reply) -> gboolean {
                             return self->onScriptMessage(value, reply);
                           }),
                           this);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content_, kBridgeChannel.data(),
                                                                              nullptr)) {
    throw std::runtime_error("canal de mensagens indisponível");
  }

  settings_ = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings_, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings_, TRUE);
  // Printing and file previews open their window after asynchronous work, when the click's
  // gesture has expired; only the application's own pages run here.
  webkit_settings_set_javascript_can_open_windows_automatically(settings_, TRUE);
  // Business pages gain nothing from GPU compositing; drawing them on the CPU keeps the web
  // process about 100 MB smaller and does not depend on the machine's GL driver.
  webkit_settings_set_hardware_acceleration_policy(settings_, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // Invoices and forms: the application plays no media and uses no 3D, audio or calls, so a
  // page can never make the web process load that machinery.
  webkit_settings_set_enable_page_cache(settings_, FALSE);
  webkit_settings_set_enable_webgl(settings_, FALSE);
  webkit_settings_set_enable_webaudio(settings_, FALSE);
  webkit_settings_set_enable_media(settings_, FALSE);
  webkit_settings_set_enable_media_stream(settings_, FALSE);
  webkit_settings_set_enable_mediasource(settings_, FALSE);
  webkit_settings_set_enable_encrypted_media(settings_, FALSE);
  webkit_settings_set_enable_webrtc(settings_, FALSE);
}

WebKitWebView* DesktopShell::newWebView(WebKitWebView* related) {
  GObject* object = related ? G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, nullptr))
                            : G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "network-session",
                                                    session_, "user-content-manager", content_, "settings", settings_,
                                                    nullptr));
  if (!object) return nullptr;
  auto* view = WEBKIT_WEB_VIEW(object);
  g_signal_connect_swapped(view, "decide-policy",
                           G_CALLBACK(+[](DesktopShell* self, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, WebKitWebView* v) -> gboolean {
                             return self->onDecidePolicy(v, decision, type);
                           }),
                           this);
  g_signal_connect(view, "create",
                   G_CALLBACK(+[](WebKitWebView* parent, WebKitNavigationAction* action, gpointer self) -> GtkWidget* {
                     return static_cast<DesktopShell*>(self)->onCreate(parent, action);
                   }),
                   this);
  return view;
}

void DesktopShell::activate() {
  if (main_ || failed_ || quitRequested_) return;
  const Description& d = parts_.description;
  try {
    setUpWebContext();
    view_ = newWebView(nullptr);
  } catch (const std::exception& e) {
    failStart(e.what());
    return;
  }
  if (!view_) {
    failStart("web view");
    return;
  }
  g_signal_connect_swapped(view_, "load-changed", G_CALLBACK(+[](DesktopShell* self, WebKitLoadEvent event, WebKitWebView* v) {
                             self->onLoadChanged(v, event);
                           }),
                           this);
  g_signal_connect_swapped(view_, "web-process-terminated",
                           G_CALLBACK(+[](DesktopShell* self, WebKitWebProcessTerminationReason reason) {
                             self->onWebProcessTerminated(reason);
                           }),
                           this);
  // window.close() from the page does not close the application.
  g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer) {}), nullptr);

  GtkWidget* window = gtk_application_window_new(app_);
  main_ = GTK_WINDOW(window);
  gtk_widget_set_name(window, d.window.label.c_str());
  gtk_window_set_title(main_, d.window.title.c_str());
  gtk_window_set_icon_name(main_, d.applicationId.c_str());
  gtk_window_set_default_icon_name(d.applicationId.c_str());
  gtk_window_set_resizable(main_, TRUE);
  gtk_window_set_decorated(main_, TRUE);
  gtk_window_set_default_size(main_, d.window.width, d.window.height);
  gtk_widget_set_size_request(GTK_WIDGET(view_), d.window.minWidth, d.window.minHeight);
  gtk_window_set_child(main_, GTK_WIDGET(view_));
  g_signal_connect_swapped(window, "destroy", G_CALLBACK(+[](DesktopShell* self) {
                             self->closing_ = true;
                             self->main_ = nullptr;
                             self->view_ = nullptr;
                           }),
                           this);

  webkit_web_view_load_uri(view_, d.startUrl().c_str());
  gtk_window_present(main_);
  log("window", d.window.label + " " + d.window.title);
}

// --- The application origin -----------------------------------------------------------------

void DesktopShell::onSchemeRequest(WebKitURISchemeRequest* request) {
  auto job = std::make_shared<SchemeJob>();
  job->request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
  job->uri = webkit_uri_scheme_request_get_uri(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  job->in.method = method && *method ? method : "GET";
  job->in.uri = job->uri;
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter it;
    const char* name = nullptr;
    const char* value = nullptr;
    soup_message_headers_iter_init(&it, headers);
    while (soup_message_headers_iter_next(&it, &name, &value)) job->in.headers.emplace_back(name, value);
  }

  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (!body) {
    dispatch(std::move(job));
    return;
  }
  // The body stream may read uploaded files: GIO reads it off the main thread, and the stream
  // is released back here.
  struct BodyRead {
    DesktopShell* shell;
    std::shared_ptr<SchemeJob> job;
    GInputStream* body;
  };
  GOutputStream* sink = g_memory_output_stream_new_resizable();
  auto* read = new BodyRead{this, std::move(job), body};
  g_output_stream_splice_async(
      sink, body, static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE | G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
      G_PRIORITY_DEFAULT, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<BodyRead> done(static_cast<BodyRead*>(data));
        auto* out = G_OUTPUT_STREAM(source);
        GError* error = nullptr;
        gssize n = g_output_stream_splice_finish(out, result, &error);
        if (n >= 0) {
          GBytes* bytes = g_memory_output_stream_steal_as_bytes(G_MEMORY_OUTPUT_STREAM(out));
          gsize size = 0;
          const char* chars = static_cast<const char*>(g_bytes_get_data(bytes, &size));
          done->job->in.body.assign(chars ? chars : "", size);
          g_bytes_unref(bytes);
          done->shell->dispatch(std::move(done->job));
        } else {
          if (error) g_error_free(error);
          done->shell->finish(done->job, web::Response::error(400, "Pedido inválido."));
        }
        g_object_unref(done->body);
        g_object_unref(out);
      },
      read);
}

void DesktopShell::dispatch(std::shared_ptr<SchemeJob> job) {
  // handle() may block on the store or the network: never on the main thread.
  requests_.post([this, job = std::move(job)]() mutable {
    const app::App* app = parts_.client.wait();
    if (!app) {
      std::string why = "client: " + parts_.client.error();
      // The request goes back to the main thread to be released there.
      postToMain([this, why, job = std::move(job)] {
        if (!failed_) failStart(why);
      });
      return;
    }
    web::Response resp = serveOrigin(*app, std::move(job->in), origin_);
    postToMain([this, job = std::move(job), resp = std::move(resp)]() mutable { finish(job, std::move(resp)); });
  });
}

void DesktopShell::finish(const std::shared_ptr<SchemeJob>& job, web::Response resp) {
  if (closing_) return;
  if (auto target = redirectTarget(resp, job->uri)) rememberRedirect(job->uri, *target);

  auto* owned = new std::string(std::move(resp.body));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             +[](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(resp.status), web::statusText(resp.status));
  const std::string contentType = resp.headerValue("Content-Type");
  webkit_uri_scheme_response_set_content_type(response,
                                              contentType.empty() ? "application/octet-stream" : contentType.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : resp.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  for (const auto& cookie : resp.cookies) soup_message_headers_append(headers, "Set-Cookie", cookie.serialize().c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(job->request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void DesktopShell::rememberRedirect(const std::string& from, const std::string& to) {
  if (redirects_.insert_or_assign(from, to).second) redirectOrder_.push_back(from);
  while (redirectOrder_.size() > kRememberedRedirects) {
    redirects_.erase(redirectOrder_.front());
    redirectOrder_.pop_front();
  }
}

// --- Web view signals ------------------------------------------------------------------------

bool DesktopShell::allowedInWindow(std::string_view uri) const {
  if (inOrigin(uri)) return true;
  if (uri == "about:blank" || uri == "about:srcdoc") return true;
  return uri.substr(0, 5) == "blob:" && inOrigin(uri.substr(5));
}

bool DesktopShell::onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // The scheme handler cannot make WebKit follow a redirect, so the window follows it here.
    auto* rd = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(rd)) return false;
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(rd);
    guint status = webkit_uri_response_get_status_code(response);
    if (status < 300 || status > 399) return false;
    auto it = redirects_.find(webkit_uri_response_get_uri(response));
    if (it == redirects_.end() || ++redirectChain_ > kMaxRedirectChain) return false;
    std::string target = it->second;
    webkit_policy_decision_ignore(decision);
    webkit_web_view_load_uri(view, target.c_str());
    return true;
  }

  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!uri || allowedInWindow(uri)) return false;
  // Nothing outside the application origin is shown in the window (it would see the bridge).
  // A link the user followed goes to the system's handler when the opener allows it.
  webkit_policy_decision_ignore(decision);
  if (webkit_navigation_action_is_user_gesture(action) && openerAllows(uri)) {
    std::string url = uri;
    bridge_.post([this, url] { parts_.commands.invoke(kOpenUrlCommand, nlohmann::json{{"url", url}}); });
  }
  return true;
}

void DesktopShell::onLoadChanged(WebKitWebView* view, WebKitLoadEvent event) {
  if (event == WEBKIT_LOAD_COMMITTED) {
    started_ = true;
    return;
  }
  if (event != WEBKIT_LOAD_FINISHED) return;
  redirectChain_ = 0;
  if (!trimScheduled_) {
    trimScheduled_ = true;
    // Start-up's transient allocations (the client's build, the demo seed, the first pages)
    // are freed by now but glibc keeps the pages; give them back once, after the first page.
    g_timeout_add_seconds(kTrimAfterFirstPageSeconds, +[](gpointer) -> gboolean {
      malloc_trim(0);
      return G_SOURCE_REMOVE;
    }, nullptr);
  }
  const char* uri = webkit_web_view_get_uri(view);
  const char* title = webkit_web_view_get_title(view);
  log("load-finished", std::string(uri ? uri : "") + " " + (title ? title : ""));
  if (parts_.log && !painted_) markPaintedAfterNextFrame();
  if (!scriptRan_ && !parts_.diagnosticScript.empty()) {
    scriptRan_ = true;
    runDiagnosticScript();
  }
}

void DesktopShell::onWebProcessTerminated(WebKitWebProcessTerminationReason reason) {
  log("web-process-terminated", std::to_string(static_cast<int>(reason)));
  if (closing_ || reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  if (!started_) {
    failStart("web process ended before the first page");
    return;
  }
  if (view_) webkit_web_view_reload(view_);
}

GtkWidget* DesktopShell::onCreate(WebKitWebView* parent, WebKitNavigationAction* action) {
  // Blank windows and previews the page opens (printing, files). Outside addresses never get
  // here: the navigation policy sent them to the opener.
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && *uri && !allowedInWindow(uri)) return nullptr;
  WebKitWebView* popup = newWebView(parent);
  if (!popup) return nullptr;
  g_signal_connect_swapped(popup, "ready-to-show", G_CALLBACK(+[](DesktopShell* self, WebKitWebView* v) {
                             GtkWidget* w = gtk_window_new();
                             gtk_window_set_title(GTK_WINDOW(w), self->parts_.description.productName.c_str());
                             gtk_window_set_default_size(GTK_WINDOW(w), 1000, 720);
                             // Not an application window: closing "main" still ends the program.
                             if (self->main_) {
                               gtk_window_set_transient_for(GTK_WINDOW(w), self->main_);
                               gtk_window_set_destroy_with_parent(GTK_WINDOW(w), TRUE);
                             }
                             gtk_window_set_child(GTK_WINDOW(w), GTK_WIDGET(v));
                             gtk_window_present(GTK_WINDOW(w));
                           }),
                           this);
  g_signal_connect(popup, "close", G_CALLBACK(+[](WebKitWebView* v, gpointer) {
                     if (GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(v))) gtk_window_destroy(GTK_WINDOW(root));
                   }),
                   nullptr);
  return GTK_WIDGET(popup);
}

// --- Downloads ------------------------------------------------------------------------------

// A file the page hands over goes through the save dialog. WebKit's network process cannot
// fetch the application origin itself (its scheme is served here): when such a download fails,
// the client answers the same address directly and the host saves the bytes.
void DesktopShell::onDownloadStarted(WebKitDownload* download) {
  g_signal_connect_swapped(download, "decide-destination",
                           G_CALLBACK(+[](DesktopShell* self, const char* suggested, WebKitDownload* d) -> gboolean {
                             g_object_ref(d);
                             self->askWhereToSave(suggested && *suggested ? suggested : "ficheiro", [d](const char* path) {
                               if (path) {
                                 // The dialog already asked before replacing a file.
                                 webkit_download_set_allow_overwrite(d, TRUE);
                                 webkit_download_set_destination(d, path);
                               } else {
                                 webkit_download_cancel(d);
                               }
                               g_object_unref(d);
                             });
                             return TRUE;  // answered when the dialog closes
                           }),
                           this);
  g_signal_connect_swapped(download, "failed", G_CALLBACK(+[](DesktopShell* self, GError* error, WebKitDownload* d) {
                             if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) return;
                             WebKitURIRequest* request = webkit_download_get_request(d);
                             const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
                             const char* method = request ? webkit_uri_request_get_http_method(request) : nullptr;
                             const bool get = !method || g_ascii_strcasecmp(method, "GET") == 0;
                             if (uri && get && self->inOrigin(uri)) {
                               self->saveOriginFile(uri);
                               return;
                             }
                             self->log("download-failed", error ? error->message : "");
                           }),
                           this);
}

void DesktopShell::saveOriginFile(std::string uri) {
  requests_.post([this, uri = std::move(uri)] {
    const app::App* app = parts_.client.wait();
    if (!app) return;
    OriginRequest in;
    in.uri = uri;
    web::Response resp = serveOrigin(*app, std::move(in), origin_);
    postToMain([this, uri, resp = std::move(resp)]() mutable {
      if (closing_) return;
      if (resp.status != 200) {
        log("download-failed", std::to_string(resp.status) + " " + uri);
        return;
      }
      auto bytes = std::make_shared<std::string>(std::move(resp.body));
      askWhereToSave(attachmentFileName(resp.headerValue("Content-Disposition")), [this, bytes](const char* path) {
        if (!path) return;
        GError* error = nullptr;
        if (g_file_set_contents(path, bytes->data(), static_cast<gssize>(bytes->size()), &error)) {
          log("download-saved", path);
        } else {
          log("download-failed", error ? error->message : "");
          if (error) g_error_free(error);
        }
      });
    });
  });
}

// The desktop's save dialog (the portal's when there is one), in the user's download folder
// with the name the application gave the file.
void DesktopShell::askWhereToSave(const std::string& name, std::function<void(const char* path)> done) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new("Guardar ficheiro", main_, GTK_FILE_CHOOSER_ACTION_SAVE,
                                                             "_Guardar", "_Cancelar");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  if (const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) {
    GFile* dir = g_file_new_for_path(folder);
    gtk_file_chooser_set_current_folder(chooser, dir, nullptr);
    g_object_unref(dir);
  }
  gtk_file_chooser_set_current_name(chooser, name.c_str());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  log("download-dialog", name);
  g_object_set_data_full(G_OBJECT(dialog), "done", new std::function<void(const char*)>(std::move(done)),
                         +[](gpointer p) { delete static_cast<std::function<void(const char*)>*>(p); });
  g_signal_connect_swapped(dialog, "response", G_CALLBACK(+[](DesktopShell* self, int response, GtkNativeDialog* d) {
                             auto* callback = static_cast<std::function<void(const char*)>*>(g_object_get_data(G_OBJECT(d), "done"));
                             GFile* file = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_file(GTK_FILE_CHOOSER(d)) : nullptr;
                             char* path = file ? g_file_get_path(file) : nullptr;
                             if (!path) self->log("download-cancelled");
                             (*callback)(path);
                             g_free(path);
                             if (file) g_object_unref(file);
                             g_object_unref(d);
                           }),
                           this);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// --- Page-to-host bridge ---------------------------------------------------------------------

bool DesktopShell::onScriptMessage(JSCValue* value, WebKitScriptMessageReply* reply) {
  const char* current = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  if (!current || !inOrigin(current)) {
    webkit_script_message_reply_return_error_message(reply, "Comando recusado fora da aplicação.");
    return true;
  }
  if (!jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, "Mensagem inválida.");
    return true;
  }
  char* text = jsc_value_to_string(value);
  std::string message = text ? text : "";
  g_free(text);

  auto call = std::make_shared<BridgeCall>();
  call->reply = webkit_script_message_reply_ref(reply);
  call->context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  bridge_.post([this, call = std::move(call), message = std::move(message)]() mutable {
    Outcome outcome = parts_.commands.handleMessage(message);
    postToMain([this, call = std::move(call), outcome = std::move(outcome)]() mutable {
      if (closing_) return;
      if (outcome.ok) {
        JSCValue* result = jsc_value_new_from_json(call->context, outcome.value.c_str());
        if (result) {
          webkit_script_message_reply_return_value(call->reply, result);
          g_object_unref(result);
          return;
        }
        outcome = Outcome::failure("Resposta inválida do anfitrião.");
      }
      webkit_script_message_reply_return_error_message(call->reply, outcome.error.c_str());
    });
  });
  return true;
}

// --- Second starts ---------------------------------------------------------------------------

void DesktopShell::listenForHandOvers() {
  int fd = parts_.guard.listenFd();
  if (fd < 0) return;
  listenWatch_ = g_unix_fd_add(
      fd, G_IO_IN,
      +[](gint, GIOCondition, gpointer self) -> gboolean {
        static_cast<DesktopShell*>(self)->acceptHandOvers();
        return G_SOURCE_CONTINUE;
      },
      this);
}

void DesktopShell::acceptHandOvers() {
  for (int fd; (fd = parts_.guard.acceptClient()) >= 0;) {
    auto* client = new HandOverClient{this, fd};
    client->readWatch = g_unix_fd_add(
        fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
        +[](gint, GIOCondition, gpointer c) -> gboolean {
          auto* hc = static_cast<HandOverClient*>(c);
          hc->shell->readHandOver(hc);
          return G_SOURCE_CONTINUE;  // readHandOver removes the watch when done
        },
        client);
    // A second start that never finishes its message is dropped.
    client->timeout = g_timeout_add(
        2000,
        +[](gpointer c) -> gboolean {
          auto* hc = static_cast<HandOverClient*>(c);
          hc->timeout = 0;
          hc->shell->dropHandOver(hc, false);
          return G_SOURCE_REMOVE;
        },
        client);
  }
}

void DesktopShell::readHandOver(HandOverClient* client) {
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(client->fd, buf, sizeof buf);
    if (n > 0) {
      client->bytes.append(buf, static_cast<size_t>(n));
      if (client->bytes.size() > InstanceGuard::kMaxHandOverBytes) {
        dropHandOver(client, false);
        return;
      }
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;  // more to come
    break;  // end of the message (or an error)
  }
  auto h = InstanceGuard::decode(client->bytes);
  if (h) secondStart(*h);
  dropHandOver(client, h.has_value());
}

void DesktopShell::dropHandOver(HandOverClient* client, bool acknowledge) {
  if (acknowledge) {
    const char ack = '1';
    [[maybe_unused]] ssize_t n = ::send(client->fd, &ack, 1, MSG_NOSIGNAL);
  }
  if (client->readWatch) g_source_remove(client->readWatch);
  if (client->timeout) g_source_remove(client->timeout);
  ::close(client->fd);
  delete client;
}

void DesktopShell::secondStart(const HandOver& h) {
  // The working directory and arguments are received and deliberately not used.
  log("handover", "cwd=" + h.workingDirectory + " args=" + std::to_string(h.arguments.size()));
  if (!main_) return;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(main_));
  const bool minimised = surface && GDK_IS_TOPLEVEL(surface) &&
                         (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED);
  gtk_window_unminimize(main_);
  if (!h.activationToken.empty()) gtk_window_set_startup_id(main_, h.activationToken.c_str());
  raise();
  if (!minimised) return;
  // Focus cannot go to a window that is not on screen yet: ask again once it is shown.
  auto* handler = new gulong(0);
  *handler = g_signal_connect_data(
      surface, "notify::state", G_CALLBACK(+[](GdkSurface* s, GParamSpec*, gpointer data) {
        auto* watch = static_cast<OneShot*>(data);
        if (gdk_toplevel_get_state(GDK_TOPLEVEL(s)) & GDK_TOPLEVEL_STATE_MINIMIZED) return;
        watch->first->raise();
        g_signal_handler_disconnect(s, *watch->second);
      }),
      new OneShot(this, handler),
      +[](gpointer data, GClosure*) {
        auto* watch = static_cast<OneShot*>(data);
        delete watch->second;
        delete watch;
      },
      G_CONNECT_DEFAULT);
}

void DesktopShell::raise() {
  if (!main_) return;
  guint32 time = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
  // Starting the program again is the user's latest action: with no activation token, "now" on
  // the X server's clock, not the time of the last event the window saw (which a window
  // manager, or X itself, would consider older than the focus the user gave elsewhere).
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(main_));
  if (surface && GDK_IS_X11_SURFACE(surface)) time = gdk_x11_get_server_time(surface);
#endif
  gtk_window_present_with_time(main_, time);
}

// --- Diagnostics -----------------------------------------------------------------------------

void DesktopShell::markPaintedAfterNextFrame() {
  // Two animation frames in the page, then the next frame GTK paints: the page is on screen.
  painted_ = true;
  webkit_web_view_call_async_javascript_function(
      view_, "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))); return true;", -1,
      nullptr, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer self) {
        auto* shell = static_cast<DesktopShell*>(self);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value) g_object_unref(value);
        if (error) g_error_free(error);
        if (!shell->main_ || shell->closing_) return;
        GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(shell->main_));
        if (!clock) return;
        auto* handler = new gulong(0);
        *handler = g_signal_connect_data(
            clock, "after-paint",
            G_CALLBACK(+[](GdkFrameClock* c, gpointer data) {
              auto* state = static_cast<OneShot*>(data);
              const char* uri = state->first->view_ ? webkit_web_view_get_uri(state->first->view_) : "";
              state->first->log("painted", uri ? uri : "");
              g_signal_handler_disconnect(c, *state->second);
            }),
            new OneShot(shell, handler),
            +[](gpointer data, GClosure*) {
              auto* state = static_cast<OneShot*>(data);
              delete state->second;
              delete state;
            },
            G_CONNECT_DEFAULT);
        gtk_widget_queue_draw(GTK_WIDGET(shell->view_));
      },
      this);
}

void DesktopShell::runDiagnosticScript() {
  webkit_web_view_call_async_javascript_function(
      view_, parts_.diagnosticScript.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer self) {
        auto* shell = static_cast<DesktopShell*>(self);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
          shell->log("script-error", error && error->message ? error->message : "?");
          if (error) g_error_free(error);
          return;
        }
        char* json = jsc_value_to_json(value, 0);
        shell->log("script-result", json ? json : "null");
        g_free(json);
        g_object_unref(value);
      },
      this);
}

}  // namespace

int runDesktop(const ShellParts& parts) {
  DesktopShell shell(parts);
  return shell.run();
}

}  // namespace nimbora::host
