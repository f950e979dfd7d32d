#pragma once
// A small ini reader and in-place editor. The file is kept as its lines, so a
// save changes only the lines of keys that were written or deleted: comments,
// blank lines, unknown sections and keys, and lines it cannot make sense of all
// come back byte for byte. Section and key names match without regard to ASCII
// case, as other ini readers on the user's machine do; lines are written with
// CR LF ends.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmaro {

class TIniFile {
 public:
  enum class TKeyMatch { NoCase, Exact };
  using Pair = std::pair<std::string, std::string>;

  TIniFile() = default;
  // Any bytes are accepted: a UTF-8 byte-order mark is kept, lines end at CR,
  // LF or CR LF, and lines that are neither a section header nor "key=value"
  // inside a section are carried along untouched.
  static TIniFile Parse(std::string_view bytes);
  // The whole file, every line ending in CR LF (a last line that had no break
  // keeps having none unless lines were added after it).
  std::string Serialize() const;

  bool SectionExists(std::string_view section) const;
  // Names of the sections as the file spells them, each name once (the first
  // spelling), in file order.
  std::vector<std::string> SectionNames() const;
  // The value of the first line of the key in the first section of that name.
  std::optional<std::string> Find(std::string_view section, std::string_view key,
                                  TKeyMatch match = TKeyMatch::NoCase) const;
  std::string ReadString(std::string_view section, std::string_view key, std::string_view fallback) const;
  // Every key line of the section, in file order (duplicates included).
  std::vector<Pair> ReadSectionValues(std::string_view section) const;

  // Rewrites the key's line, or adds it at the end of its section, or adds the
  // section at the end of the file. A line break in the value becomes a space,
  // since an ini value cannot hold one. Returns false, changing nothing, for a
  // key that cannot be written so that it reads back as the same key.
  bool WriteString(std::string_view section, std::string_view key, std::string_view value,
                   TKeyMatch match = TKeyMatch::NoCase);
  // Removes every line of the key in the section.
  void DeleteKey(std::string_view section, std::string_view key, TKeyMatch match = TKeyMatch::NoCase);

  // Makes the section hold exactly `entries` (keys assumed distinct under
  // `match`): lines of other keys are removed, existing keys keep their line and
  // order, new keys are added at the end of the section. Entries whose key cannot
  // be written are left out. Linear in the size of the section.
  void ReplaceSectionValues(std::string_view section, const std::vector<Pair>& entries,
                            TKeyMatch match = TKeyMatch::NoCase);

  // A key reads back as itself only when it is not empty, has no surrounding
  // blanks, no "=" or line break, and does not look like a header or comment.
  static bool IsWritableKey(std::string_view key);

 private:
  enum class TLineKind { Other, Section, Key };
  struct TLine {
    std::string Text;  // the line without its break
    TLineKind Kind = TLineKind::Other;
    std::string Name;   // section name or key, trimmed
    std::string Value;  // decoded value of a key line
  };
  struct TRange {
    size_t Header;  // index of the header line
    size_t End;     // one past the last line of the section
  };

  std::optional<TRange> FindSection(std::string_view section) const;
  static bool KeyMatches(std::string_view a, std::string_view b, TKeyMatch match);
  static TLine MakeKeyLine(std::string_view key, std::string_view value);
  size_t InsertionPoint(const TRange& range) const;
  void AppendSection(std::string_view section, std::vector<TLine> keyLines);

  bool bom_ = false;
  bool finalBreak_ = true;
  std::vector<TLine> lines_;
};

}  // namespace velmaro
