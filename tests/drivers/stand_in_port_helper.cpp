// The port helper with the stand-in port instructions and no policy file:
// the real program and protocol, for the tests and the benchmark of the
// driver's side on machines without port I/O. Never installed.
#include "port_helper.h"
#include "stand_in_ports.h"

int main(int argc, char* argv[]) {
  StandInPorts ports;
  return zkbrimo::RunPortHelper(argc, argv, nullptr, ports);
}
