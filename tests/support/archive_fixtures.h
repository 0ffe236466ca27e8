#pragma once
// The archives of the extraction tests, made once per test program by
// archive_fixtures.py, and a way to see everything an extraction left.

#include <string>
#include <vector>

namespace brenvolt::testing {

/// The path of the fixture archive `name` (for example "links.tar.gz").
/// The first call builds all of them in a temporary folder.
std::string archiveFixture(const std::string& name);

/// `text` with "{archive}" and "{dest}" replaced by the two paths, for
/// expected error texts written down before the paths are known.
std::string fillIn(std::string text, const std::string& archive, const std::string& destination);

/// Every item beneath `root`, relative to it and in byte order, without
/// following links: folders end in "/", links read "name -> text".
std::vector<std::string> listTree(const std::string& root);

} // namespace brenvolt::testing
