// brimo-port-helper (see port_helper.h). The one program that has the
// kernel's port instructions behind the seam.
#include "port_access_linux.h"
#include "port_helper.h"

namespace {

class KernelPorts final : public zkbrimo::PortInstructions {
 public:
  int Grant(std::uint16_t first, int count) override { return zkbrimo::GrantPorts(first, count); }
  std::uint32_t In(std::uint16_t port, int bytes) override { return zkbrimo::In(port, bytes); }
  void Out(std::uint16_t port, int bytes, std::uint32_t value) override {
    zkbrimo::Out(port, bytes, value);
  }
};

}  // namespace

int main(int argc, char* argv[]) {
  KernelPorts ports;
  return zkbrimo::RunPortHelper(argc, argv, BRIMO_PORT_POLICY, ports);
}
