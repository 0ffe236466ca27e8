#pragma once
// The download progress line: rewritten in place with "\r" while bytes
// arrive, ended with a line feed when the body is complete, and by a line of
// its own when the connection is lost and the rest is asked for.

#include <cstdint>
#include <string>

namespace brenvolt {

/// "\r  Progress: R / T MB (P%)", or "\r  Progress: R MB" when the length
/// is unknown (`announced` not above 0).
std::string progressLine(int64_t received, int64_t announced);

/// Shows progressLine(received, announced) on the console.
void showProgress(int64_t received, int64_t announced);

/// Ends the progress line (a line feed, also when none was shown).
void endProgressLine();

/// A size as a line of text shows it: whole kB (1,024 bytes, a part of one
/// counted as one) up to 1 MB, so that a small figure is never "0.0 MB";
/// MB with one decimal above.
std::string sizeText(int64_t bytes);

/// "  Connection lost at R MB, resuming...", R as in the progress line.
std::string resumingLine(int64_t received);

/// The console of one download, across breaks of its connection: the
/// progress line, ended and followed by the resuming line when a new try
/// begins. As without breaks, the end of the body brings a line feed even
/// when no progress was shown, unless a resuming line was the last output.
class DownloadConsole {
public:
  void progress(int64_t received, int64_t announced);
  void resuming(int64_t received);
  void finished();

private:
  bool lineOpen_ = true; ///< the last output leaves a line to end
};

} // namespace brenvolt
