#pragma once
// Paths are texts with "/" as the only separator. Everything here is purely
// textual: nothing looks at the disk.

#include <initializer_list>
#include <string>
#include <string_view>

namespace brenvolt {

/// Folds runs of "/", drops "." elements, lets ".." remove the element before
/// it (".." directly under the root is dropped) and removes a trailing "/".
/// An empty path cleans to ".".
std::string cleanPath(std::string_view path);

/// Joins the non-empty components with "/" and cleans the result; all empty
/// gives the empty path. A component beginning with "/" does not restart the
/// path: joinPath({"/a", "/etc/x"}) is "/a/etc/x".
std::string joinPath(std::initializer_list<std::string_view> components);

/// The last element ("c" of "/a/b/c"), after cleaning.
std::string baseName(std::string_view path);

/// Everything but the last element, cleaned ("/a/b" of "/a/b/c").
std::string parentPath(std::string_view path);

/// True when `path`, cleaned, lies at or beneath `folder`, cleaned, compared
/// byte for byte with a "/" after each.
bool isWithin(std::string_view path, std::string_view folder);

/// `path` as a name beneath `folder`, both cleaned and `path` within
/// `folder` (isWithin): "b/c" of "/a/b/c" in "/a", "" of "/a" itself.
std::string nameWithin(std::string_view path, std::string_view folder);

} // namespace brenvolt
