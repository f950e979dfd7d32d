/*
 * Helpers shared by the exchange writers that decide what they emit for a point. They clean text
 * through ForEachTextChar, test for a position and a height, build the code text, and rename
 * repeated point names, ignoring ASCII case, until each is unique. UniqueExchangeNames first
 * cleans and records every name, then walks them in order so that the first holder of a name keeps
 * it and later ones take a suffix.
 */
#include "exports/exchange_points.hpp"

#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "common/clean_text.hpp"
#include "common/text.hpp"

namespace velmaro {

std::string CleanExchangeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  ForEachTextChar(text, [&](std::string_view bytes, TTextCharKind kind) {
    switch (kind) {
      case TTextCharKind::Printable:
        out += bytes;
        break;
      case TTextCharKind::Space:
        out += ' ';
        break;
      case TTextCharKind::Control:
      case TTextCharKind::Broken:
        out += kReplacementCharacter;
        break;
    }
  });
  return out;
}

bool HasExchangePosition(const TSurveyPoint& point) {
  return std::isfinite(point.North) && std::isfinite(point.East) && (point.North != 0 || point.East != 0);
}

bool HasExchangeHeight(const TSurveyPoint& point) {
  // A height must be finite. A database-only point also needs HasElev; a measured point needs only
  // the finite value.
  return (point.HasElev || !point.DatabaseOnly) && std::isfinite(point.Elev);
}

std::string ExchangePointCode(const TSurveyPoint& point) {
  const std::string_view name = TrimView(point.CodeName);
  if (!name.empty()) return CleanExchangeText(name);
  // A code number of 0 counts as no code and gives an empty string.
  return point.CodeNumber != 0 ? IntToStr(point.CodeNumber) : std::string();
}

TExchangeNames UniqueExchangeNames(const std::vector<std::string_view>& names) {
  using TNameSet = std::unordered_set<std::string, NoCaseHash, NoCaseEqual>;
  TExchangeNames result;
  result.Names.reserve(names.size());
  TNameSet given;
  for (std::string_view name : names) {
    result.Names.push_back(CleanExchangeText(name));
    // Every cleaned name is recorded before any renaming, so a suffix never takes a name that a
    // later point holds. Example: A, A, A_2 becomes A, A_3, A_2.
    given.insert(result.Names.back());
  }
  // The next suffix to try for each repeated name, so that many points of one
  // name cost one look-up each, not one per earlier repeat.
  std::unordered_map<std::string, int64_t, NoCaseHash, NoCaseEqual> nextSuffix;
  TNameSet taken;
  for (std::string& name : result.Names) {
    if (taken.insert(name).second) continue;
    // The counter starts at 2 only the first time a name repeats. Later repeats of the same name
    // carry on from the last suffix tried.
    int64_t& suffix = nextSuffix.try_emplace(name, 2).first->second;
    std::string candidate;
    do {
      candidate = name + "_" + IntToStr(suffix++);
    } while (given.contains(candidate) || taken.contains(candidate));
    taken.insert(candidate);
    name = std::move(candidate);
    ++result.Renamed;
  }
  return result;
}

}  // namespace velmaro
