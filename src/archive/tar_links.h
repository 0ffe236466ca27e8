#pragma once
// When a symbolic link from a tar archive may be made: only where neither
// the link nor anything later written through it can reach outside the
// destination folder.

#include <string>
#include <string_view>

namespace brenvolt {

/// Where a link at `target` holding `linkText` leads, textually: the text
/// itself when absolute, otherwise joined to the folder holding `target`;
/// cleaned in both cases.
std::string linkDestination(const std::string& target, std::string_view linkText);

/// False when a ".." element of `linkText` comes after an element other
/// than "." and "..": "../../x/y" climbs only at its start, "x/../y" not.
bool climbsOnlyAtStart(std::string_view linkText);

/// True when a folder strictly between `destination` and `target` (both
/// cleaned, `target` beneath `destination`) is a symbolic link on disk.
bool crossesLink(const std::string& destination, const std::string& target);

/// All conditions together: the link destination lies inside
/// `destination`, climbs only at its start, isn't placed through a link,
/// and isn't the destination folder itself.
bool linkAllowed(const std::string& destination, const std::string& target, std::string_view linkText);

} // namespace brenvolt
