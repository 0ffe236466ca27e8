/*
 * Starts the Python fault server as a child process and learns its ports from the line it prints.
 * The constructor fills ports_, from which port and url answer. requests reads back the log that
 * the server writes into folder_, and fileDigest uses the server's own Python module to work out a
 * digest.
 */
#include "fault_server.h"

#include <sstream>
#include <stdexcept>

#include "run_tool.h"
#include "temp_folder.h"

namespace brenvolt::testing {

FaultServer::FaultServer() {
  process_ = std::make_unique<ChildServer>(
      std::vector<std::string>{"python3", supportDir() + "/fault_server.py", "--log",
                               folder_ / "requests.log", testCertificateFolder()});
  // The server prints "name=port ..." once every listener is open.
  std::istringstream line(process_->readLine(std::chrono::seconds(10)));
  std::string item;
  while (line >> item) {
    size_t equals = item.find('=');
    // A word such as "http=40123" becomes ports_["http"] = 40123; words without "=" are skipped.
    if (equals != std::string::npos) ports_[item.substr(0, equals)] = std::stoi(item.substr(equals + 1));
  }
  if (ports_.count("http") == 0) throw std::runtime_error("the fault server did not start");
}

// Members go in reverse order of declaration, so process_ is destroyed before the folder holding
// its log.
FaultServer::~FaultServer() = default;

std::string FaultServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port("http")) + path;
}

int FaultServer::port(const std::string& listener) const {
  auto found = ports_.find(listener);
  if (found == ports_.end()) throw std::runtime_error("no fault server listener " + listener);
  return found->second;
}

std::string FaultServer::fileDigest(int64_t size, int version) const {
  const std::string output = folder_ / "digest.txt";
  // With -c the arguments start at sys.argv[1]. Turning bytecode off keeps the import from leaving
  // a cache folder among the sources.
  runTool("python3", {"-c",
                      "import hashlib, sys\n"
                      "sys.dont_write_bytecode = True\n"
                      "sys.path.insert(0, sys.argv[1])\n"
                      "import fault_server\n"
                      "content = fault_server.file_bytes(int(sys.argv[2]), int(sys.argv[3]))\n"
                      "open(sys.argv[4], 'w').write(hashlib.sha256(content).hexdigest())\n",
                      supportDir(), std::to_string(size), std::to_string(version), output});
  return readTestFile(output);
}

std::vector<std::string> FaultServer::requests(const std::string& path) const {
  std::istringstream log(readTestFile(folder_ / "requests.log"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);) {
    // The space after the path makes the match exact: "/a" finds neither "/ab" nor "/a?x=1".
    if (line.rfind("GET " + path + " ", 0) == 0) lines.push_back(line);
  }
  return lines;
}

} // namespace brenvolt::testing
