#include "email/smtp.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "base/text.h"
#include "curlload/curlload.h"

namespace ledgora::email {
namespace {

// Mechanisms libcurl may pick, in its own order of preference (CRAM-MD5,
// PLAIN, LOGIN). Over TLS those three only, so it never wanders into
// Kerberos or NTLM; in the clear only one that never sends the password
// itself. This libcurl has no SCRAM.
constexpr const char* kMechanismsOverTls = "AUTH=CRAM-MD5;AUTH=PLAIN;AUTH=LOGIN";
constexpr const char* kMechanismsInClear = "AUTH=CRAM-MD5";

void initCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool validHost(std::string_view host) {
  if (host.empty()) return false;
  bool ipv6 = host.find(':') != std::string_view::npos;
  for (char c : host) {
    bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' ||
              (ipv6 && c == ':');
    if (!ok) return false;
  }
  return true;
}

// The name we greet the server with: this machine's, when it is a plain
// host name, else "localhost".
std::string heloName() {
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0 || buf[0] == '\0') return "localhost";
  for (const char* p = buf; *p; ++p)
    if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '.' && *p != '-') return "localhost";
  return buf;
}

void wipe(std::string& s) {
  volatile char* p = s.data();
  for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}

// What the conversation showed, gathered from libcurl's trace. Never the
// content of what we send: AUTH continuation lines carry credentials.
struct Trace {
  bool ehloSent = false;
  bool ehloDone = false;    // the latest EHLO got its final reply
  std::string authOffered;  // mechanisms in the latest EHLO reply
  bool authSent = false;
  std::string lastReply;

  void incoming(std::string_view data) {
    while (!data.empty()) {
      size_t end = data.find('\n');
      std::string_view line = data.substr(0, end);
      data = end == std::string_view::npos ? std::string_view() : data.substr(end + 1);
      line = text::Trim(line);
      if (line.empty()) continue;
      lastReply = std::string(line.substr(0, 200));
      if (!ehloSent || ehloDone || line.size() < 4 || !line.starts_with("250")) continue;
      auto rest = line.substr(4);
      auto upper = text::ToUpperAscii(rest.substr(0, 5));
      if (upper == "AUTH " || upper == "AUTH=") {
        auto mechs = std::string(text::Trim(rest.substr(5)));
        if (!authOffered.empty()) authOffered += " ";
        authOffered += mechs;
      }
      if (line[3] == ' ') ehloDone = true;
    }
  }

  void outgoing(std::string_view data) {
    auto verb = text::ToUpperAscii(data.substr(0, 5));
    if (verb == "EHLO ") {
      ehloSent = true;
      ehloDone = false;
      authOffered.clear();
    } else if (verb == "AUTH ") {
      authSent = true;
    }
  }
};

}  // namespace

struct Client::State {
  CURL* curl = nullptr;
  std::string url;
  std::string username, password;
  bool overTls = false;
  bool starttlsRequired = false;
  bool implicitTls = false;  // the TLS handshake is part of connecting
  Transport transport;

  // One send.
  const Message* message = nullptr;
  size_t offset = 0;
  Trace trace;
  bool refusedUnauthenticated = false;
  char errbuf[CURL_ERROR_SIZE] = {};

  ~State() {
    if (curl) curl_easy_cleanup(curl);
    wipe(password);
  }
};

namespace {

int onTrace(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  auto* state = static_cast<Client::State*>(user);
  if (type == CURLINFO_HEADER_IN) state->trace.incoming(std::string_view(data, size));
  if (type == CURLINFO_HEADER_OUT) state->trace.outgoing(std::string_view(data, size));
  return 0;
}

size_t onRead(char* buffer, size_t size, size_t count, void* user) {
  auto* state = static_cast<Client::State*>(user);
  // A server that offers no AUTH lets libcurl skip signing in; with a
  // username set that is a misconfiguration, so the message must not go.
  if (!state->username.empty() && !state->trace.authSent) {
    state->refusedUnauthenticated = true;
    return CURL_READFUNC_ABORT;
  }
  const std::string& data = state->message->data;
  size_t n = std::min(size * count, data.size() - state->offset);
  std::memcpy(buffer, data.data() + state->offset, n);
  state->offset += n;
  return n;
}

// "1 second", "15 seconds", "1.5 seconds".
std::string duration(std::chrono::milliseconds limit) {
  auto ms = limit.count();
  if (ms % 1000 != 0) return fmt::format("{:.1f} seconds", static_cast<double>(ms) / 1000);
  return ms == 1000 ? "1 second" : fmt::format("{} seconds", ms / 1000);
}

// libcurl keeps time on a clock of its own, in whole milliseconds, so its
// deadline can run out a little before ours reads it.
constexpr std::chrono::milliseconds kClockSlack{10};

// libcurl says "timed out" whichever of its three limits ran out; where the
// conversation had got to and how long it took tell them apart.
Error timedOut(const Transport& transport, bool connected, std::chrono::milliseconds elapsed) {
  if (elapsed + kClockSlack >= transport.deadline) {
    return Error{fmt::format("the mail server stopped responding after {} — check the host and "
                             "port in Settings → Email",
                             duration(transport.deadline)),
                 ErrorKind::Deadline};
  }
  if (!connected) {
    return Error{fmt::format("couldn't connect to the mail server within {} — check the host and "
                             "port in Settings → Email",
                             duration(transport.connectLimit)),
                 ErrorKind::Deadline};
  }
  return Error{fmt::format("the mail server didn't reply within {} — check the host, port and "
                           "encryption in Settings → Email",
                           duration(transport.responseLimit)),
               ErrorKind::Deadline};
}

std::string serverSaid(const Trace& trace) {
  const auto& r = trace.lastReply;
  if (r.size() >= 3 && (r[0] == '4' || r[0] == '5')) return " (the server said: " + r + ")";
  return "";
}

}  // namespace

Client::Client(std::unique_ptr<State> state) : state_(std::move(state)) {}
Client::Client(Client&&) noexcept = default;
Client::~Client() = default;

const std::string& Client::Url() const {
  return state_->url;
}

Result<Client> buildClient(const std::string& password, const Config& config,
                           const Transport& transport) {
  initCurl();
  auto state = std::make_unique<Client::State>();
  std::string host = config.host;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  if (!validHost(host))
    return Fail(fmt::format("build client: {} is not a host name", text::Quote(config.host)),
                ErrorKind::Invalid);
  int64_t port = config.port;
  if (port < 1 || port > 65535)
    return Fail(fmt::format("build client: port {} is out of range", port), ErrorKind::Invalid);

  std::string scheme = "smtp";
  if (config.encryption == "tls") {
    scheme = "smtps";
    if (port == 25) port = 465;  // 25 never speaks TLS from the first byte
    state->overTls = true;
    state->implicitTls = true;
  } else if (config.encryption != "none") {
    state->starttlsRequired = true;  // "starttls" and anything unknown
    state->overTls = true;
  }
  std::string urlHost = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  state->url = fmt::format("{}://{}:{}/{}", scheme, urlHost, port, heloName());
  state->username = config.username;
  state->password = password;
  state->transport = transport;

  if (auto loaded = curlload::Load(); !loaded)
    return Fail("build client: " + loaded.error().message);
  state->curl = curl_easy_init();
  if (!state->curl) return Fail("build client: the mail library could not start");
  return Client(std::move(state));
}

Status Client::Send(const Message& message) {
  State& s = *state_;
  CURL* c = s.curl;
  curl_easy_reset(c);
  s.message = &message;
  s.offset = 0;
  s.trace = Trace{};
  s.refusedUnauthenticated = false;
  s.errbuf[0] = '\0';

  curl_easy_setopt(c, CURLOPT_URL, s.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROXY, "");  // straight to the server, as configured
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, s.errbuf);

  curl_easy_setopt(c, CURLOPT_USE_SSL, s.overTls ? CURLUSESSL_ALL : CURLUSESSL_NONE);
  curl_easy_setopt(c, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!s.transport.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, s.transport.caFile.c_str());

  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(s.transport.deadline.count()));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(s.transport.connectLimit.count()));
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                   static_cast<long>(s.transport.responseLimit.count()));

  if (!s.username.empty()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, s.username.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, s.password.c_str());
    curl_easy_setopt(c, CURLOPT_LOGIN_OPTIONS, s.overTls ? kMechanismsOverTls : kMechanismsInClear);
  }

  std::string from = "<" + message.from + ">";
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
  curl_slist* rcpt = nullptr;
  for (const auto& r : message.recipients) rcpt = curl_slist_append(rcpt, ("<" + r + ">").c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);

  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, onRead);
  curl_easy_setopt(c, CURLOPT_READDATA, &s);
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.data.size()));

  curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);  // feeds onTrace, nothing is printed
  curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, onTrace);
  curl_easy_setopt(c, CURLOPT_DEBUGDATA, &s);

  const auto started = std::chrono::steady_clock::now();
  CURLcode rc = curl_easy_perform(c);
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  curl_off_t connectUs = 0, handshakeUs = 0;
  curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connectUs);
  curl_easy_getinfo(c, CURLINFO_APPCONNECT_TIME_T, &handshakeUs);
  const bool connected = connectUs > 0 && (!s.implicitTls || handshakeUs > 0);
  curl_slist_free_all(rcpt);
  // libcurl keeps its own copies of the credentials in the handle.
  curl_easy_reset(c);
  s.message = nullptr;
  if (rc == CURLE_OK) return Ok();

  std::string detail = s.errbuf[0] ? s.errbuf : curl_easy_strerror(rc);
  const Trace& t = s.trace;
  if (rc == CURLE_OPERATION_TIMEDOUT)
    return tl::unexpected(timedOut(s.transport, connected, elapsed));
  if (rc == CURLE_USE_SSL_FAILED)
    return Fail(
        "the mail server does not offer STARTTLS, so the password and the message would travel "
        "unencrypted — choose TLS, or no encryption only on a network you trust, in Settings → "
        "Email");
  // Without AUTH on offer libcurl goes on unauthenticated; the server may
  // then refuse MAIL FROM (a confusing "MAIL failed"), or accept it, in
  // which case onRead stopped the message.
  bool noAuthOffered = t.ehloDone && t.authOffered.empty();
  if (s.refusedUnauthenticated ||
      (!s.username.empty() && !t.authSent && noAuthOffered && rc == CURLE_SEND_ERROR)) {
    return Fail(
        "the mail server does not offer sign-in (AUTH) here, but a username is set — check the "
        "host, port and encryption, or clear the username, in Settings → Email");
  }
  if (rc == CURLE_LOGIN_DENIED && !t.authSent) {
    if (!s.overTls)
      return Fail(fmt::format(
          "the mail server only offers sign-in methods that send the password unencrypted ({}) — "
          "choose STARTTLS or TLS in Settings → Email",
          t.authOffered));
    return Fail(fmt::format("the mail server offers no sign-in method Ledgora supports ({})",
                            t.authOffered));
  }
  if (detail.find(t.lastReply) == std::string::npos || t.lastReply.empty()) detail += serverSaid(t);
  return Fail(detail);
}

Error sendErr(const Error& err) {
  // A time limit's message is already a whole sentence.
  if (err.kind == ErrorKind::Deadline) return err;
  return Wrap("send", err);
}

}  // namespace ledgora::email
