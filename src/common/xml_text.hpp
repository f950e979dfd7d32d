#pragma once
// Text from outside (names from a phone, a user's code library) written into
// XML or HTML: the markup characters become references, and whatever XML 1.0
// cannot carry — control characters, broken, overlong or out-of-range UTF-8,
// surrogates, U+FFFE, U+FFFF, the C1 controls — is replaced, so the document
// parses whatever the text holds.
#include <string>
#include <string_view>

namespace velmaro {

struct TXmlEscaping {
  bool LineBreaksAsSpace = false;                        // tab, LF and CR become a space; else kept
  std::string_view ControlReplacement = "\xEF\xBF\xBD";  // for a C0 control or DEL
  std::string_view Apostrophe = "&apos;";                // HTML before version 5 knows only "&#39;"
};

// Appends `text` as XML character data or attribute value (double or single
// quoted). Invalid UTF-8 becomes U+FFFD, one for each byte that starts no
// valid sequence.
void AppendXmlText(std::string& out, std::string_view text, const TXmlEscaping& escaping = {});

}  // namespace velmaro
