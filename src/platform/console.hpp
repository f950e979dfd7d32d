#pragma once
// The command-line programs' side of the console: their arguments, their
// standard streams and a request to stop.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmaro {

// The program's arguments after its name, as UTF-8. On Windows they are taken
// from the wide command line, so Hungarian letters in paths survive whatever
// the console's code page.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Sets up std::cout and std::cerr for UTF-8 text: a Windows console gets the
// text as wide characters (so "ő" shows as "ő" in any code page); a pipe or
// file gets the UTF-8 bytes unchanged, with "\n" line ends on every system.
// Call once at the start of main, before anything is written.
void PrepareStandardStreams();

// The length of `text` without a UTF-8 sequence that is cut off at its end:
// console output arrives in pieces, and a character split between two of them
// is written whole with the later piece. Bytes that cannot become a character
// (a stray continuation byte) are kept.
size_t CompleteUtf8Length(std::string_view text);

// Whether someone sits at the program: standard input and standard error are
// both a terminal (a console window on Windows).
bool IsInteractiveSession();

// A request to stop from the user (Ctrl+C, Ctrl+Break) or the system
// (termination, closing the console). Create it before any thread starts, so
// that every thread leaves the request to this object; Wait blocks until it
// comes.
class TStopRequest {
 public:
  TStopRequest();
  ~TStopRequest();
  TStopRequest(const TStopRequest&) = delete;
  TStopRequest& operator=(const TStopRequest&) = delete;
  void Wait();
};

}  // namespace velmaro
