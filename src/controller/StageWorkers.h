// What every stage's worker is given: the build's host, and for a worker
// that raises whatever stops the build, a host that turns its plain
// messages into warnings.
#pragma once

#include <memory>

#include "platform/Host.h"
#include "platform/Messages.h"

namespace plovdek {

// Every worker speaks through the build's host.
template <typename Worker>
std::unique_ptr<Worker> MakeWorker(const CHost* buildHost) {
  auto worker = std::make_unique<Worker>();
  worker->host = buildHost;
  return worker;
}

// A host in front of the build's host for a worker that raises whatever
// stops the build, so that all it shows are warnings: a message it sends
// in the plain style reaches the host in the warning style.
class CWarningsHost {
 public:
  explicit CWarningsHost(const CHost* buildHost)
      : buildHost_(buildHost), host_(&Relay, this, nullptr, nullptr) {}
  CWarningsHost(const CWarningsHost&) = delete;
  CWarningsHost& operator=(const CWarningsHost&) = delete;
  const CHost* host() const { return &host_; }

 private:
  static int Relay(void* context, int id, const char* text, const char* caption, unsigned style) {
    const auto* self = static_cast<const CWarningsHost*>(context);
    return self->buildHost_->Show(id, text, caption, style == kStyleOk ? kStyleExclamation : style);
  }
  const CHost* buildHost_;
  CHost host_;
};

}  // namespace plovdek
