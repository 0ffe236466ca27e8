#include "javaruntime/installation.h"

namespace brenvolt {

std::string promptAndInstallJava(HttpClient&, const std::string&, const std::string&) { return {}; }

} // namespace brenvolt
