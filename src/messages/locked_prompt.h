#pragma once
// The prompt shown while a file we must replace is locked by a running game.

namespace brenvolt {

/// Prints the two locked-file lines and waits for the player's Enter.
void askToCloseGame();

/// Reads standard input afresh, 4096 bytes at a time, until a line feed, the
/// end of input or a read error; what was read is thrown away.
void waitForEnterKey();

} // namespace brenvolt
