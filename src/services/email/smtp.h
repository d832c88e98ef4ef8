#pragma once
// The SMTP client: one libcurl connection per send, with the encryption,
// authentication and time limits the settings call for.
#include <memory>
#include <string>

#include "base/error.h"
#include "email/email.h"
#include "email/message.h"

namespace ledgora::email {

class Client {
 public:
  ~Client();
  Client(Client&&) noexcept;
  Client& operator=(Client&&) = delete;

  // Delivers one message. Running out of time has ErrorKind::Deadline and
  // names the limit that ran out: connecting, a reply, or the whole send.
  // Other failures say what the server or the connection did.
  Status Send(const Message& message);

  // Where it connects: scheme, host, port and the name it greets with.
  const std::string& Url() const;

  struct State;

 private:
  explicit Client(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
  friend Result<Client> buildClient(const std::string& password, const Config& config,
                                    const Transport& transport);
};

// Failures read "build client: …".
Result<Client> buildClient(const std::string& password, const Config& config,
                           const Transport& transport);

// "send: …", or the time limit's own message.
Error sendErr(const Error& err);

}  // namespace ledgora::email
