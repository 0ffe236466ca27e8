#include "fault_server.h"

#include <sstream>
#include <stdexcept>

#include "temp_folder.h"

namespace brenvolt::testing {

FaultServer::FaultServer() {
  process_ = std::make_unique<ChildServer>(
      std::vector<std::string>{"python3", supportDir() + "/fault_server.py", testCertificateFolder()});
  // The server prints "name=port ..." once every listener is open.
  std::istringstream line(process_->readLine(std::chrono::seconds(10)));
  std::string item;
  while (line >> item) {
    size_t equals = item.find('=');
    if (equals != std::string::npos) ports_[item.substr(0, equals)] = std::stoi(item.substr(equals + 1));
  }
  if (ports_.count("http") == 0) throw std::runtime_error("the fault server did not start");
}

FaultServer::~FaultServer() = default;

std::string FaultServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port("http")) + path;
}

int FaultServer::port(const std::string& listener) const {
  auto found = ports_.find(listener);
  if (found == ports_.end()) throw std::runtime_error("no fault server listener " + listener);
  return found->second;
}

} // namespace brenvolt::testing
