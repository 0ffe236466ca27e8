#pragma once
// The demo game compiled into a jar with the machine's JDK, once per test
// program.

#include <string>

namespace brenvolt::testing {

/// Path of a runnable jar of demo/game (built on first use).
const std::string& demoGameJar();

/// The real java executable of this machine (resolved through links).
std::string realJava();

} // namespace brenvolt::testing
